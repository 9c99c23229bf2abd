#include "geometry/prepare.hpp"
// Placeholder: implemented with the geometry subsystem.
namespace cg {}
