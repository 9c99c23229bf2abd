// Vec3: a point or vector of three doubles (x, y, z), in angstrom for positions.
#pragma once
#include <array>

namespace cg {

using Vec3 = std::array<double, 3>;

}  // namespace cg
