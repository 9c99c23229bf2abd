// sas_ca_term: side-chain solvent exposure energy.
#pragma once
#include <array>
#include <vector>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/diagnostics.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Exposure fraction of the side-chain sphere of every inner residue (0
// buried, 1 fully exposed), from its overlaps with the whole-residue spheres
// of all other residues. `exposure` is resized to n + 1 and exposure[i] is
// residue i (exposure[0] unused); entries 2..n-1 are written, glycines get
// 0.0, entries 1 and n are left at 0.0 and mean nothing. Each CA within
// 0.001 A of the side-chain sphere centre of residue i appends an
// atom_overlap diagnostic for i (the residue being estimated, not the CA's).
void solvent_exposure(const Structure& residues, std::vector<double>& exposure, const WorkArrays& work,
                      const EnergyTables& tables, Diagnostics& diagnostics);

// Exposure bin 1..20 of an exposure fraction: trunc(exposure * 20 + 1),
// capped at 20, so bin 1 is [0, 0.05) and bin 20 is [0.95, 1] and above.
// An infinite, not-a-number or negative exposure has no bin: 0.
int sas_exposure_bin(double exposure);

// Residues that carry a side-chain sphere: every known type but glycine.
// An unknown code (never produced by the reader) is treated like glycine.
inline bool has_side_chain_sphere(int t) { return t != type_gly && t >= 1 && t <= n_residue_types; }

// One table cell the term reads: residue i's (type, exposure bin).
struct SasCell {
  int residue;
  int type, bin;
};

// Hands every cell the term reads for residues(1..n) to visit(const
// SasCell&), in the order the term sums them; the exposure is estimated
// first (diagnostics as for solvent_exposure).
template <class Visit>
void visit_sas_cells(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                     Diagnostics& diagnostics, Visit&& visit) {
  const int n = residues.size();
  std::vector<double>& exposure = work.term_buffers.exposure;
  solvent_exposure(residues, exposure, work, tables, diagnostics);
  for (int i = 2; i <= n - 1; ++i) {
    const int t = residues(i).type;
    if (!has_side_chain_sphere(t)) continue;
    // An infinite or not-a-number exposure (a CA exactly at the side-chain
    // sphere centre) falls in no bin: the residue is not scored.
    const int k = sas_exposure_bin(exposure[static_cast<std::size_t>(i)]);
    if (k == 0) continue;
    visit(SasCell{i, t, k});
  }
}

// Returns the unweighted total of the term for residues(1..n); each table
// cell added is also handed to `sink` when one is given. Diagnostics as
// for solvent_exposure.
double sas_ca_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                   Diagnostics& diagnostics, ContributionSink* sink = nullptr);

}  // namespace cg
