// An independent least-squares superposition for checking the toolkit's:
// the trainer's unit-quaternion fit (Horn's method, its 4 x 4 eigenproblem
// solved by cyclic Jacobi rotations; nothing shared with the toolkit's own
// eigen-solver).
#pragma once
#include <array>
#include <vector>

namespace cg::testing {

using Point = std::array<double, 3>;

struct ReferenceFit {
  std::array<std::array<double, 3>, 3> rotation{};  // row-major, applied as R * (b - cb) + ca
  Point centre_a{}, centre_b{};
  double rmsd = 0.0;  // over the given pairs after the fit
};

// Best proper rotation and translation moving b onto a (pairs are a[k], b[k]).
ReferenceFit reference_fit(const std::vector<Point>& a, const std::vector<Point>& b);

// Applies a fit to a point of b.
Point apply_fit(const ReferenceFit& fit, const Point& p);

}  // namespace cg::testing
