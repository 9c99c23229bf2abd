#include "geometry/primitives.hpp"
// Placeholder: implemented with the geometry subsystem.
namespace cg {}
