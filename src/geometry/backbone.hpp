// add_backbone: rebuilds N, C, O, the amide hydrogens and C-beta from the
// C-alpha trace by backbone-table lookup.
#pragma once
#include <ostream>

#include "core/residue.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Reads work.ca_dihedral (and writes its three end entries), writes
// work.amide_h, the N, C, O, CB slots and cis_flag of residues(1..n).
// Chain-break warnings go to `messages`. Needs n >= 3.
void add_backbone(int n, ResidueArray& residues, WorkArrays& work, const EnergyTables& tables,
                  std::ostream& messages);

}  // namespace cg
