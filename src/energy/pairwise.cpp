#include "energy/pairwise.hpp"
// Placeholder: implemented with the energy terms.
namespace cg {
double pair_wise_term(int, const ResidueArray&, const WorkArrays&, const EnergyTables&) { return 0.0; }
}  // namespace cg
