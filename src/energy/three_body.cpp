#include "energy/three_body.hpp"
// Placeholder: implemented with the energy terms.
namespace cg {
double three_body_term(int, const ResidueArray&, const WorkArrays&, const EnergyTables&) { return 0.0; }
}  // namespace cg
