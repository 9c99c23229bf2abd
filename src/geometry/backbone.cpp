#include "geometry/backbone.hpp"
// Placeholder: implemented with the geometry subsystem.
namespace cg {}
