#include "energy/triplet.hpp"
// Placeholder: implemented with the energy terms.
namespace cg {
double tri_term(int, const ResidueArray&, const WorkArrays&, const EnergyTables&) { return 0.0; }
}  // namespace cg
