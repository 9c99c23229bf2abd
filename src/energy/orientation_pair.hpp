// orientation_pair: an eighth energy, outside the seven terms and their
// total, that cgscore adds only with --extended. It scores every pair of
// residues at least orientation_min_separation apart in sequence whose
// side-chain points (energy/pairwise.hpp's points, on the rebuilt backbone)
// lie closer than 15 A, by the two residue types, the distance bin and the
// pair's orientation: how each side-chain direction points at the other
// residue and how the two directions point relative to each other. Its
// table, orientation_pair.tsv beside the other tables, is fitted by
// `cgtrain --write-orientation` (train/orientation_fit.hpp); the format is
// described in docs/tables/orientation_pair.md.
#pragma once
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/structure.hpp"
#include "energy/weights.hpp"
#include "geometry/work_arrays.hpp"

namespace cg {

// The file of the table, in the parameter directory.
inline constexpr std::string_view orientation_table_file = "orientation_pair.tsv";

// Pairs closer in sequence are left to the local terms.
inline constexpr int orientation_min_separation = 3;

// Side-chain distance bins: bin k holds [edge k, edge k+1). The last edge
// is the reach of the term.
inline constexpr int orientation_distance_bins = 8;
inline constexpr std::array<double, orientation_distance_bins + 1> orientation_distance_edges = {
    0.0, 4.0, 5.0, 6.0, 7.0, 8.0, 10.0, 12.0, 15.0};

// A cosine falls in one of three bins: below -1/3, below 1/3, the rest.
inline constexpr int orientation_cosine_bins = 3;
// Orientation cells of a pair: 9 x (bin of i's direction toward j) + 3 x
// (bin of j's direction toward i) + (bin of the angle between the two
// directions).
inline constexpr int orientation_cells = orientation_cosine_bins * orientation_cosine_bins * orientation_cosine_bins;

// The distance bin of d, or -1 outside the reach (or not a number).
inline int orientation_distance_bin(double d) {
  if (!(d >= 0.0) || !(d < orientation_distance_edges[orientation_distance_bins])) return -1;
  int k = 0;
  while (d >= orientation_distance_edges[static_cast<std::size_t>(k) + 1]) ++k;
  return k;
}

// The cosine bin of c; not a number falls in the middle bin.
inline int orientation_cosine_bin(double c) {
  if (c < -1.0 / 3.0) return 0;
  if (c >= 1.0 / 3.0) return 2;
  return 1;
}

// The cell the same pair falls in seen from the other residue: the two
// direction bins trade places, the relative bin stays.
constexpr int orientation_swapped_cell(int cell) {
  const int to_partner = cell / 9, from_partner = (cell / 3) % 3, relative = cell % 3;
  return 9 * from_partner + 3 * to_partner + relative;
}

// The energies, by type code a, b (1..20, order of residue_names), distance
// bin and orientation cell, seen from residue a. A fitted table is
// symmetric: value(a, b, k, c) == value(b, a, k, orientation_swapped_cell(c)).
// `weight` is the factor of the energy in cgscore's extended_total;
// `term_factors`, when the table gives them, scale the seven weighted
// terms there (see extended_total below).
struct OrientationTable {
  double weight = 0.0;
  bool has_term_factors = false;
  PerTerm term_factors = per_term(1.0);
  std::vector<double> values =
      std::vector<double>(static_cast<std::size_t>(n_residue_types * n_residue_types * orientation_distance_bins *
                                                   orientation_cells),
                          0.0);

  static std::size_t index(int a, int b, int bin, int cell) {
    return ((static_cast<std::size_t>(a - 1) * n_residue_types + static_cast<std::size_t>(b - 1)) *
                orientation_distance_bins +
            static_cast<std::size_t>(bin)) *
               orientation_cells +
           static_cast<std::size_t>(cell);
  }
  double& at(int a, int b, int bin, int cell) { return values[index(a, b, bin, cell)]; }
  double at(int a, int b, int bin, int cell) const { return values[index(a, b, bin, cell)]; }
};

// One scored pair i < j: the types of i and j, the distance bin and the
// orientation cell seen from i.
struct OrientationCell {
  int i, j;
  int type_i, type_j;
  int bin, cell;
};

// Hands every pair the energy scores to visit(const OrientationCell&), i
// ascending, then j ascending. Reads the side-chain points, directions and
// pairs of a preparation with side-chain pairs (residues 1..n-1; as the
// pairwise term, the last residue has no side-chain point).
template <class Visit>
void visit_orientation_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  const int n = residues.size();
  const auto is_type_code = [](int t) { return t >= 1 && t <= n_residue_types; };
  // Unit side-chain direction of a residue (glycine's is not of unit length
  // as prepared); a direction of length zero stays zero and its cosines fall
  // in the middle bin.
  const auto unit_dir = [&](int i) {
    Vec3 d = work.sc_dir(i);
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0.0)
      for (double& c : d) c /= len;
    return d;
  };
  for (int i = 1; i <= n - 2; ++i) {
    const int t_i = residues(i).type;
    if (!is_type_code(t_i)) continue;
    const Vec3 dir_i = unit_dir(i);
    for (const auto& partner : work.sc_partners(i)) {
      const int j = partner.col;
      if (j - i < orientation_min_separation || j > n - 1) continue;
      const int bin = orientation_distance_bin(partner.value.dist);
      if (bin < 0) continue;
      const int t_j = residues(j).type;
      if (!is_type_code(t_j)) continue;
      const Vec3& u = partner.value.unit;  // from i toward j
      const Vec3 dir_j = unit_dir(j);
      const double toward_j = dir_i[0] * u[0] + dir_i[1] * u[1] + dir_i[2] * u[2];
      const double toward_i = -(dir_j[0] * u[0] + dir_j[1] * u[1] + dir_j[2] * u[2]);
      const double relative = dir_i[0] * dir_j[0] + dir_i[1] * dir_j[1] + dir_i[2] * dir_j[2];
      const int cell = 9 * orientation_cosine_bin(toward_j) + 3 * orientation_cosine_bin(toward_i) +
                       orientation_cosine_bin(relative);
      visit(OrientationCell{i, j, t_i, t_j, bin, cell});
    }
  }
}

// The energy of residues 1..n: the sum of the table values of the visited
// pairs, in the visiting order (unweighted).
double orientation_pair_energy(const Structure& residues, const WorkArrays& work, const OrientationTable& table);

// extended_total of a structure whose seven terms are `terms` (unweighted),
// whose weighted total is `total` and whose orientation energy is
// `orientation`: total + weight x orientation; or, when the table gives
// term factors, the terms weighted by weight x factor and summed in the
// order of the total, plus weight x orientation. The factors let the
// extended energy balance the seven terms its own way (fitted on decoys,
// docs/training.md) while `total` keeps the default weights.
double extended_total(double total, const TermEnergies& terms, const Weights& weights, const OrientationTable& table,
                      double orientation);

// Reads the table text; throws TablesError naming `label`, and the line
// where there is one, when the text is not a complete table: the first
// line that is not a comment is "orientation_pair<TAB>1", then
// "weight<TAB>W", optionally "term_factors" followed by each of the seven
// term names and its factor, "distance_edges<TAB>..." (the edges above), and one row
// "TYPE_A<TAB>TYPE_B<TAB>BIN<TAB>27 values" for every pair of the twenty
// three-letter types and every bin 1..8; every number finite.
OrientationTable parse_orientation_table(std::string_view text, std::string_view label);

// Loads dir/orientation_pair.tsv (TablesError naming the file when it cannot
// be read or parsed).
OrientationTable load_orientation_table(std::string_view dir);

// The table as text the parser reads back, the values with four decimals,
// after `comment` lines (each written as "# " + line).
std::string format_orientation_table(const OrientationTable& table, const std::vector<std::string>& comment);

}  // namespace cg
