#include "energy/sas_ca.hpp"
// Placeholder: implemented with the energy terms.
namespace cg {
double sas_ca_term(int, const ResidueArray&, const WorkArrays&, const EnergyTables&, std::ostream&) { return 0.0; }
}  // namespace cg
