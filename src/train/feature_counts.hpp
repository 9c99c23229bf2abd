// FeatureCounts: how often each cell of every energy table is visited by the
// scoring loops on real structures, together with the background counts
// that the reference states need. The cells are counted from the terms' own
// visits (each term's visit_*_cells loop, the one its scoring sums over), on
// the same prepared work arrays, skipping every visit whose residues' C-alpha
// windows hold a chain break; the background counts (compositions, hydrogen
// bond candidates) take their bins from the same definitions.
#pragma once
#include <array>
#include <vector>

#include "core/structure.hpp"
#include "energy/terms.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"
#include "train/break_mask.hpp"

namespace cg {

struct FeatureCounts {
  // Pairwise: (oriented type, partner type, distance bin), both views.
  Table<3> pairwise{{40, 20, 20}};
  // The same pairs by chain-size class (chain_size_class of the chain
  // length): row totals (class, oriented type, partner type) over all bins,
  // and the bin distribution of each class (class, bin). The pairwise
  // table's finite-size reference takes its distance distribution from
  // chains of the same size.
  Table<3> pairwise_rows_by_size{{4, 40, 20}};
  Table<2> pairwise_bins_by_size{{4, 20}};
  // Hydrogen bonds by (distance bin, angle bin); candidates: donor-acceptor
  // pairs whose N-O distance passes the first test, by distance bin.
  Table<2> hbond{{15, 18}};
  Table<1> hbond_candidates{{15}};
  // Short range, helix, strand and loop (short_range_table by state);
  // (type, dihedral bin, angle bin, dihedral bin).
  Table<4> short_range_helix{{20, 24, 6, 24}}, short_range_strand{{20, 24, 6, 24}},
      short_range_loop{{20, 24, 6, 24}};
  Table<3> three_body{{20, 20, 20}};  // sorted type codes
  Table<1> three_body_composition{{20}};  // residues 1..n-1 that may take part
  Table<2> sas{{20, 20}};                 // type, exposure bin
  // Triplet pairs (larger index, smaller index, contact state) and the
  // triplet index of every triplet.
  Table<3> tri{{192, 192, 2}};
  Table<1> tri_composition{{192}};
  long tri_clashes = 0;  // scored pairs whose centroids nearly coincide (fixed penalty)
  // Packing.
  Table<2> helix_i3{{20, 20}}, helix_i4{{20, 20}}, strand_i2{{20, 20}};
  Table<2> antiparallel_bonded{{20, 20}}, antiparallel_facing{{20, 20}}, antiparallel_bonded_step{{20, 20}},
      antiparallel_facing_step{{20, 20}}, parallel{{20, 20}}, parallel_step_forward{{20, 20}},
      parallel_step_backward{{20, 20}};
  Table<2> helix_helix{{20, 20}}, helix_strand{{20, 20}}, strand_strand{{20, 20}};
  Table<1> helix_composition{{20}}, strand_composition{{20}};

  long structures = 0;
  long residues = 0;
  long residues_skipped = 0;  // residues whose own window holds a break
};

// Adds every count of `from` to `into`.
void add_counts(FeatureCounts& into, const FeatureCounts& from);

// Counts the features of one prepared structure: `residues` and `work` as the
// preparation left them with every term enabled, `tables` the set that
// prepared them (side-chain geometry and contact cut-offs are read from it).
void count_features(const Structure& residues, const WorkArrays& work,
                    const EnergyTables& tables, const BreakMask& mask, FeatureCounts& counts);

// A term's energy of the structure the counts came from, read off them: the
// sum over its cells of count times table value (with the triplet term's
// fixed clash penalty). Equal, to rounding, to what the term gives on the
// same prepared structure when no visit was skipped for a break: the
// counts and the terms walk the same cells.
double counted_energy(const FeatureCounts& counts, const EnergyTables& tables, Term term);

// Size class 1..4 of a chain of n residues: below 100, 100-159, 160-249,
// 250 and more (322, 501, 447 and 212 of the 1,482 training chains). Pairs within
// 15 A are cut short by the chain's own surface in small chains, so the
// share of pairs at each distance depends on chain size.
inline constexpr int chain_size_classes = 4;
int chain_size_class(int n);

// Coarse class 0..3 of a residue type (the four classes of the triplet
// table, tri_coarse_type), the cells that the statistics may smooth a
// sparse cell toward.
int coarse_class(int type);

}  // namespace cg
