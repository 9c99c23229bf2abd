// sas_ca_term: side-chain solvent exposure energy.
#pragma once
#include <array>
#include <ostream>
#include <vector>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Exposure fraction of the side-chain sphere of every inner residue (0
// buried, 1 fully exposed), from its overlaps with the whole-residue spheres
// of all other residues. `exposure` is resized to n + 1 and exposure[i] is
// residue i (exposure[0] unused); entries 2..n-1 are written, glycines get
// 0.0, entries 1 and n are left at 0.0 and mean nothing. A CA within 0.001 A
// of a side-chain sphere centre writes the overlap message to `messages`.
void solvent_exposure(const Structure& residues, std::vector<double>& exposure, const WorkArrays& work,
                const EnergyTables& tables, std::ostream& messages);

// Exposure bin 1..20 of an exposure fraction: trunc(exposure * 20 + 1),
// capped at 20, so bin 1 is [0, 0.05) and bin 20 is [0.95, 1] and above.
// An infinite, not-a-number or negative exposure has no bin: 0.
int sas_exposure_bin(double exposure);

// Returns the unweighted total of the term for residues(1..n); each table
// cell added is also handed to `sink` when one is given.
double sas_ca_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                   std::ostream& messages, ContributionSink* sink = nullptr);

}  // namespace cg
