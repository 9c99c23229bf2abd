// Per-residue energy rows: each residue's share of the seven terms of a
// scored structure (a pair or triple contribution split equally among its
// residues), and the tab-separated text cgscore --per-residue writes.
#pragma once
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "energy/weights.hpp"

namespace cg {

struct ResidueRow {
  std::string structure;  // the name of the structure's result row
  std::string chain;      // author chain name
  std::string number;     // author residue number with its insertion code
  std::string name;       // residue name as the file gives it
  char ss = 'L';          // C-alpha secondary structure: H, S or L
  std::array<double, n_terms> terms{};  // unweighted shares, in the order of term_names
  double weighted_total = 0.0;          // the shares weighted and summed as a structure's total
  // Predicted per-residue score (energy/quality.hpp); NaN when the quality
  // model was not loaded.
  double local_quality = std::numeric_limits<double>::quiet_NaN();
};

// The row of residue r from the shares of a structure just scored (its
// secondary-structure letter from the prepared residues); names left empty.
ResidueRow residue_row(const ResidueShares& shares, const Structure& residues, int r,
                       const Weights& weights);

// The weights in the order of term_names.
std::array<double, n_terms> weight_values(const Weights& weights);

// Header and row without line ends. With `weights`, seven more columns
// after weighted_total hold the weighted shares (w_pairwise ... w_triplet).
// The last column, local_quality, follows them (empty where NaN). Numbers
// at round-trip precision.
std::string residue_tsv_header(bool weighted);
std::string residue_tsv_row(const ResidueRow& row, const Weights* weights);

}  // namespace cg
