#include "geometry/dssp_ca.hpp"
// Placeholder: implemented with the geometry subsystem.
namespace cg {}
