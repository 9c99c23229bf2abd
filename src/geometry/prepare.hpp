// common_in_energy: turns a freshly read structure into the work arrays that
// the energy terms share, computing only what the enabled terms need.
#pragma once
#include <ostream>

#include "core/residue.hpp"
#include "energy/weights.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// `work` must be allocated for n residues. Needs n >= 3.
void common_in_energy(int n, ResidueArray& residues, WorkArrays& work, const EnergyTables& tables,
                      const Weights& weights, std::ostream& messages);

}  // namespace cg
