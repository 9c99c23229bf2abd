// Backbone geometry rows from real chains: for every peptide unit the frame
// coordinates of its real N, O, C and amide H, collected per backbone row
// (the row that the rebuild picks from the C-alpha trace), and reduced to
// the frame_n/xo/xh/xc tables and their cis twins with a back-off for sparse rows.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "params/energy_tables.hpp"
#include "train/chain.hpp"

namespace cg {

// Frame coordinates of one unit: N(i+1), O(i), H(i+1), C(i), three each, in
// the order of a backbone record.
using UnitSample = std::array<double, 12>;

enum class RowStatistic { mean, median };

// Rows with fewer samples than this borrow from their neighbours.
inline constexpr int min_row_samples = 5;

struct BackboneSamples {
  // [0] trans, [1] cis; each 3600 rows (row k at index k-1).
  std::array<std::vector<std::vector<UnitSample>>, 2> rows{
      std::vector<std::vector<UnitSample>>(backbone_rows),
      std::vector<std::vector<UnitSample>>(backbone_rows)};
  long units_used = 0;
  long units_skipped = 0;  // C-alpha window holds a break, or atoms missing
};

// How one table row was filled.
enum class RowSource { own, dihedral_neighbours, span_pooled, global };

struct BackboneFill {
  std::array<std::array<long, 4>, 2> rows_by_source{};  // [trans/cis][RowSource]
};

// Adds every unit of `chain` whose C-alpha window (i-1 .. i+2) is intact
// and whose N(i+1), C(i), O(i) are present.
void collect_backbone_samples(const Chain& chain, BackboneSamples& samples);

// Fills frame_n, frame_o, frame_h, frame_c and the cis twins of `tables`.
BackboneFill fill_backbone_tables(const BackboneSamples& samples, RowStatistic statistic,
                                  EnergyTables& tables);

std::string to_string(RowStatistic s);

}  // namespace cg
