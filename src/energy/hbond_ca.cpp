#include "energy/hbond_ca.hpp"
// Placeholder: implemented with the energy terms.
namespace cg {
double hbond_ca_term(int, const ResidueArray&, const WorkArrays&, const EnergyTables&) { return 0.0; }
}  // namespace cg
