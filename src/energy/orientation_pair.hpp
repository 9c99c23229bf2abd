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
#include "energy/half_sphere.hpp"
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

inline constexpr std::size_t orientation_table_values =
    static_cast<std::size_t>(n_residue_types * n_residue_types * orientation_distance_bins * orientation_cells);

// The energies, by type code a, b (1..20, order of residue_names), distance
// bin and orientation cell, seen from residue a. A fitted table is
// symmetric: value(a, b, k, c) == value(b, a, k, orientation_swapped_cell(c)).
// `weight` is the factor of the energy in cgscore's extended_total;
// `term_factors`, when the table gives them, scale the seven weighted
// terms there (see extended_total below).
struct OrientationTable {
  double weight = 0.0;
  // Each pair shared linearly between the neighbouring bin centres of its
  // distance and of each cosine (up to 16 cells), so that the energy is
  // continuous in the coordinates; false: every pair in one cell.
  bool shared_cells = false;
  bool has_term_factors = false;
  PerTerm term_factors = per_term(1.0);
  // The half-sphere energy (energy/half_sphere.hpp) and its weight, when the
  // table has its block.
  bool has_half_sphere = false;
  HalfSphereTable half_sphere;
  std::vector<double> values = std::vector<double>(orientation_table_values, 0.0);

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

// One scored pair before its cosines are binned: the types, the side-chain
// distance and its bin, and the three cosines of its orientation (see
// OrientationCell).
struct OrientationPairGeometry {
  int i, j;
  int type_i, type_j;
  double dist;
  int bin;
  double toward_j, toward_i, relative;
};

// Hands every pair the energy scores to visit(const OrientationPairGeometry&),
// i ascending, then j ascending. Reads the side-chain points, directions and
// pairs of a preparation with side-chain pairs (residues 1..n-1; as the
// pairwise term, the last residue has no side-chain point).
template <class Visit>
void visit_orientation_pairs(const Structure& residues, const WorkArrays& work, Visit&& visit) {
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
      visit(OrientationPairGeometry{i, j, t_i, t_j, partner.value.dist, bin,
                                    dir_i[0] * u[0] + dir_i[1] * u[1] + dir_i[2] * u[2],
                                    -(dir_j[0] * u[0] + dir_j[1] * u[1] + dir_j[2] * u[2]),
                                    dir_i[0] * dir_j[0] + dir_i[1] * dir_j[1] + dir_i[2] * dir_j[2]});
    }
  }
}

// The orientation cell of a pair: its three cosines binned.
inline int orientation_cell(const OrientationPairGeometry& g) {
  return 9 * orientation_cosine_bin(g.toward_j) + 3 * orientation_cosine_bin(g.toward_i) +
         orientation_cosine_bin(g.relative);
}

// Hands every pair the energy scores to visit(const OrientationCell&), i
// ascending, then j ascending (the pairs of visit_orientation_pairs, binned).
template <class Visit>
void visit_orientation_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  visit_orientation_pairs(residues, work, [&](const OrientationPairGeometry& g) {
    visit(OrientationCell{g.i, g.j, g.type_i, g.type_j, g.bin, orientation_cell(g)});
  });
}

// A coordinate shared between the centres of two neighbouring bins: the
// lower bin and the share of the upper one (0 at or below the first
// centre, where the whole falls in the lower bin, as at or above the last).
struct BinShare {
  int low = 0;
  double high_share = 0.0;
};

// Bin centres: of the distance bins, the midpoints of their edges; of the
// cosine bins, -2/3, 0 and 2/3.
BinShare orientation_distance_share(double d);
BinShare orientation_cosine_share(double c);

// Shares are rounded to multiples of 2^-20, so that sums of them over
// millions of pairs are exact whatever their order (the fit's symmetry).
inline constexpr double orientation_share_quantum = 1.0 / 1048576.0;

// Hands visit(int bin, int cell, double share) every cell one pair is
// shared into (share > 0, summing to 1 up to the rounding), in a fixed
// order: the distance bin, then the three cosines, lower bin first.
template <class Visit>
void for_each_orientation_share(const OrientationPairGeometry& g, Visit&& visit) {
  const BinShare d = orientation_distance_share(g.dist);
  const BinShare s[3] = {orientation_cosine_share(g.toward_j), orientation_cosine_share(g.toward_i),
                         orientation_cosine_share(g.relative)};
  // A factor of zero leaves out every cell below it.
  for (int hd = 0; hd < 2; ++hd) {
    const double wd = hd ? d.high_share : 1.0 - d.high_share;
    if (wd <= 0.0) continue;
    for (int h0 = 0; h0 < 2; ++h0) {
      const double w0 = wd * (h0 ? s[0].high_share : 1.0 - s[0].high_share);
      if (w0 <= 0.0) continue;
      for (int h1 = 0; h1 < 2; ++h1) {
        const double w1 = w0 * (h1 ? s[1].high_share : 1.0 - s[1].high_share);
        if (w1 <= 0.0) continue;
        for (int h2 = 0; h2 < 2; ++h2) {
          const double w = w1 * (h2 ? s[2].high_share : 1.0 - s[2].high_share);
          const double share = std::round(w / orientation_share_quantum) * orientation_share_quantum;
          if (share > 0.0) visit(d.low + hd, 9 * (s[0].low + h0) + 3 * (s[1].low + h1) + (s[2].low + h2), share);
        }
      }
    }
  }
}

// Hands every pair the energy scores to visit(const OrientationCell&,
// double share) once for each cell it is shared into
// (for_each_orientation_share), i ascending, then j. The distance bin of
// OrientationCell is the shared one. Same pairs as visit_orientation_cells.
template <class Visit>
void visit_orientation_shares(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  visit_orientation_pairs(residues, work, [&](const OrientationPairGeometry& g) {
    for_each_orientation_share(g, [&](int bin, int cell, double share) {
      visit(OrientationCell{g.i, g.j, g.type_i, g.type_j, bin, cell}, share);
    });
  });
}

// The energy of residues 1..n: the sum of the table values of the visited
// pairs, in the visiting order (unweighted); with shared cells, of each
// share times its cell's value.
double orientation_pair_energy(const Structure& residues, const WorkArrays& work, const OrientationTable& table);

// extended_total of a structure whose seven terms are `terms` (unweighted),
// whose weighted total is `total`, whose orientation energy is
// `orientation` and half-sphere energy `half_sphere`: total + weight x
// orientation; or, when the table gives term factors, the terms weighted by
// weight x factor and summed in the order of the total, plus weight x
// orientation; then, when the table has a half-sphere block, plus its
// weight x half_sphere. The factors let the extended energy balance the
// seven terms its own way (fitted on decoys, docs/training.md) while
// `total` keeps the default weights.
double extended_total(double total, const TermEnergies& terms, const Weights& weights, const OrientationTable& table,
                      double orientation, double half_sphere = 0.0);

// Reads the table text; throws TablesError naming `label`, and the line
// where there is one, when the text is not a complete table: the first
// line that is not a comment is "orientation_pair<TAB>1", then
// "weight<TAB>W", optionally "term_factors" followed by each of the seven
// term names and its factor, "distance_edges<TAB>..." (the edges above), and one row
// "TYPE_A<TAB>TYPE_B<TAB>BIN<TAB>27 values" for every pair of the twenty
// three-letter types and every bin 1..8; optionally, after them, the
// half-sphere block: "half_sphere_weight<TAB>W" and one row
// "half_sphere<TAB>TYPE<TAB>UP_BIN<TAB>12 values" (by down bin) for every
// type and up bin 1..12; every number finite.
OrientationTable parse_orientation_table(std::string_view text, std::string_view label);

// Loads dir/orientation_pair.tsv (TablesError naming the file when it cannot
// be read or parsed).
OrientationTable load_orientation_table(std::string_view dir);

// The table as text the parser reads back, the values with four decimals,
// after `comment` lines (each written as "# " + line).
std::string format_orientation_table(const OrientationTable& table, const std::vector<std::string>& comment);

}  // namespace cg
