#include "energy/ca_energy.hpp"

namespace cg {

// Placeholder until the preparation and the terms are in: every term reads 0.
double ca_energy(int, ResidueArray&, const EnergyTables&, const Weights&, TermEnergies& terms,
                 std::ostream&) {
  terms = TermEnergies{};
  return 0.0;
}

}  // namespace cg
