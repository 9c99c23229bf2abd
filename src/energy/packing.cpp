#include "energy/packing.hpp"
// Placeholder: implemented with the energy terms.
namespace cg {
double packing_term(int, const ResidueArray&, const WorkArrays&, const EnergyTables&, std::array<double, 6>&) { return 0.0; }
}  // namespace cg
