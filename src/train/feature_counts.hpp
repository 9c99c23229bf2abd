// Counting the features of prepared structures (count_features, through
// each term's entry in term_training), adding counts, and the energy read
// off them. FeatureCounts itself sits beside that list in
// train/term_training.hpp, so a term's count tables and its entry are
// declared together.
#pragma once
#include "core/structure.hpp"
#include "energy/terms.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"
#include "train/break_mask.hpp"
#include "train/term_training.hpp"

namespace cg {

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
