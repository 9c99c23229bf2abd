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

// A value shared between the two neighbouring bins whose centres it lies
// between, linearly: `low` takes 1 - high_share, low + 1 takes high_share.
// Beyond the outer centres one bin takes all (high_share 0).
struct BinShare {
  int low;
  double high_share;
};

// The distance shared between bin centres (the middles of the bins). Past
// the last centre the last bin's share falls linearly to 0 at the reach, so
// that the energy of a pair goes to 0 continuously as it leaves the reach:
// low is then the last bin and high_share the part that belongs to no bin.
// Outside the reach (or not a number) low is -1.
inline BinShare orientation_distance_share(double d) {
  if (!(d >= 0.0) || !(d < orientation_distance_edges[orientation_distance_bins])) return {-1, 0.0};
  const auto centre = [](int k) {
    return 0.5 * (orientation_distance_edges[static_cast<std::size_t>(k)] +
                  orientation_distance_edges[static_cast<std::size_t>(k) + 1]);
  };
  if (d <= centre(0)) return {0, 0.0};
  int k = 0;
  while (k + 1 < orientation_distance_bins && d > centre(k + 1)) ++k;
  const double next = k + 1 < orientation_distance_bins ? centre(k + 1)
                                                        : orientation_distance_edges[orientation_distance_bins];
  return {k, (d - centre(k)) / (next - centre(k))};
}

// The cosine shared between the centres -2/3, 0 and 2/3 of its three bins;
// not a number is all in the middle bin.
inline BinShare orientation_cosine_share(double c) {
  constexpr double step = 2.0 / 3.0;
  if (!(c > -step)) return {c <= -step ? 0 : 1, 0.0};
  if (c >= step) return {2, 0.0};
  if (c <= 0.0) return {0, (c + step) / step};
  return {1, c / step};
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
// `weight` is the factor of the energy in cgscore's extended_total.
struct OrientationTable {
  double weight = 0.0;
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

// One scored pair i < j: the types of i and j and its shares of up to 16
// (distance bin, orientation cell) combinations seen from i, each with the
// product of its distance and three cosine shares. Shares of weight 0 are
// left out; the order is fixed (distance, then the cosines, low bin first).
struct OrientationCell {
  int i, j;
  int type_i, type_j;
  int shares = 0;
  std::array<int, 16> bin{}, cell{};
  std::array<double, 16> weight{};
};

namespace orientation_detail {

// The shares of one pair from its distance and three cosines.
inline void fill_shares(OrientationCell& out, double dist, double toward_j, double toward_i, double relative) {
  const BinShare d = orientation_distance_share(dist);
  const BinShare c[3] = {orientation_cosine_share(toward_j), orientation_cosine_share(toward_i),
                         orientation_cosine_share(relative)};
  out.shares = 0;
  for (int dk = 0; dk < 2; ++dk) {
    const double wd = dk == 0 ? 1.0 - d.high_share : d.high_share;
    const int bin = d.low + dk;
    if (wd == 0.0 || bin >= orientation_distance_bins) continue;
    for (int a = 0; a < 2; ++a) {
      const double wa = a == 0 ? 1.0 - c[0].high_share : c[0].high_share;
      if (wa == 0.0) continue;
      for (int b = 0; b < 2; ++b) {
        const double wb = b == 0 ? 1.0 - c[1].high_share : c[1].high_share;
        if (wb == 0.0) continue;
        for (int r = 0; r < 2; ++r) {
          const double wr = r == 0 ? 1.0 - c[2].high_share : c[2].high_share;
          if (wr == 0.0) continue;
          const std::size_t k = static_cast<std::size_t>(out.shares++);
          out.bin[k] = bin;
          out.cell[k] = 9 * (c[0].low + a) + 3 * (c[1].low + b) + (c[2].low + r);
          out.weight[k] = wd * wa * wb * wr;
        }
      }
    }
  }
}

}  // namespace orientation_detail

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
  OrientationCell out;
  for (int i = 1; i <= n - 2; ++i) {
    const int t_i = residues(i).type;
    if (!is_type_code(t_i)) continue;
    const Vec3 dir_i = unit_dir(i);
    for (const auto& partner : work.sc_partners(i)) {
      const int j = partner.col;
      if (j - i < orientation_min_separation || j > n - 1) continue;
      if (orientation_distance_bin(partner.value.dist) < 0) continue;
      const int t_j = residues(j).type;
      if (!is_type_code(t_j)) continue;
      const Vec3& u = partner.value.unit;  // from i toward j
      const Vec3 dir_j = unit_dir(j);
      const double toward_j = dir_i[0] * u[0] + dir_i[1] * u[1] + dir_i[2] * u[2];
      const double toward_i = -(dir_j[0] * u[0] + dir_j[1] * u[1] + dir_j[2] * u[2]);
      const double relative = dir_i[0] * dir_j[0] + dir_i[1] * dir_j[1] + dir_i[2] * dir_j[2];
      out.i = i;
      out.j = j;
      out.type_i = t_i;
      out.type_j = t_j;
      orientation_detail::fill_shares(out, partner.value.dist, toward_j, toward_i, relative);
      visit(static_cast<const OrientationCell&>(out));
    }
  }
}

// The energy of residues 1..n: over the visited pairs in the visiting
// order, each pair's weighted sum of the values of its shares (unweighted).
double orientation_pair_energy(const Structure& residues, const WorkArrays& work, const OrientationTable& table);

// Reads the table text; throws TablesError naming `label`, and the line
// where there is one, when the text is not a complete table: the first
// line that is not a comment is "orientation_pair<TAB>1", then
// "weight<TAB>W", "distance_edges<TAB>..." (the edges above), and one row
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
