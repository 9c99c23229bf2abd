#include "energy/triplet.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <cmath>
#include <vector>

namespace cg {
namespace {

// Contact state 1 (close) or 2 (medium) needs at least this many of the nine
// CA-CA distances between the two triplets within the state's cut-off.
constexpr int contact_threshold = 5;
// Two triplets whose CA centroids are nearer than this clash: they get the
// fixed penalty instead of a table energy.
constexpr double clash_distance = 4.0;
constexpr double clash_penalty = 10.0;
constexpr double centroid_divisor = 3.0;

// Close and medium CA-CA cut-offs of a scored pair of triplets.
struct Cutoffs {
  double close, medium;
};
constexpr Cutoffs helix_helix{10.0, 15.0};
constexpr Cutoffs strand_strand{7.0, 12.0};
constexpr Cutoffs helix_strand{12.0, 16.0};  // pure "HHH" against pure "SSS"

// What the pair scan needs of the triplet starting at residue r.
struct Triplet {
  int index = 0;       // 1..192
  int cls = 3;         // triplet class 1..3
  bool all_h = false;  // letters "HHH"
  bool all_s = false;  // letters "SSS"
};

// Reads the held C-alpha partners of one residue for columns that only grow.
struct PartnerCursor {
  std::span<const SparseRows<double>::Entry> row;
  std::size_t at = 0;
  // Moves to the first partner at or after column j.
  void seek(int j) {
    while (at < row.size() && row[at].col < j) ++at;
  }
  // Distance to partner a (at or after the last seek); infinity when the pair
  // is not held.
  double distance(int a) const {
    for (std::size_t k = at; k < row.size() && row[k].col <= a; ++k)
      if (row[k].col == a) return row[k].value;
    return std::numeric_limits<double>::infinity();
  }
};

}  // namespace

int tri_coarse_type(int res_type) {
  // Class by type code 1..20 (GLY ALA VAL ILE LEU SER THR ASP ASN GLU GLN LYS
  // ARG CYS MET PHE TYR TRP HIS PRO).
  static constexpr int classes[n_residue_types] = {0, 0, 0, 1, 1, 2, 2, 3, 2, 3,
                                                   2, 3, 3, 0, 0, 1, 1, 1, 3, 1};
  if (res_type < 1 || res_type > n_residue_types) return 0;
  return classes[res_type - 1];
}

int triplet_ss_class(char letter1, char letter2, char letter3) {
  const bool h1 = letter1 == 'H', h2 = letter2 == 'H', h3 = letter3 == 'H';
  const bool s1 = letter1 == 'S', s2 = letter2 == 'S', s3 = letter3 == 'S';
  const bool l1 = letter1 == 'L', l3 = letter3 == 'L';
  // Helix-like: "HHH", "HHL", "LHH"; strand-like: "SSS", "SSL", "LSS".
  if (h2 && ((h1 && (h3 || l3)) || (l1 && h3))) return 1;
  if (s2 && ((s1 && (s3 || l3)) || (l1 && s3))) return 2;
  return 3;
}

double triplet_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                ContributionSink* sink) {
  const int n = residues.size();
  double energy = 0.0;
  if (n < 6) return energy;

  // Every triplet r, r+1, r+2 (r = 1..n-2), classified once; entry 0 unused.
  std::vector<Triplet> triplets(static_cast<std::size_t>(n) - 1);
  for (int r = 1; r <= n - 2; ++r) {
    const Residue &r0 = residues(r), &r1 = residues(r + 1), &r2 = residues(r + 2);
    Triplet& tp = triplets[r];
    tp.cls = triplet_ss_class(r0.ss, r1.ss, r2.ss);
    const int t = 16 * tri_coarse_type(r2.res_type) + 4 * tri_coarse_type(r1.res_type) + tri_coarse_type(r0.res_type) + 1;
    tp.index = 3 * (t - 1) + tp.cls;
    tp.all_h = r0.ss == 'H' && r1.ss == 'H' && r2.ss == 'H';
    tp.all_s = r0.ss == 'S' && r1.ss == 'S' && r2.ss == 'S';
  }

  // A pair of triplets scores only when some C-alpha of one lies within the
  // widest cut-off (16 A, as far as the prepared C-alpha pairs reach) of some
  // C-alpha of the other: the second triplets worth testing start at the
  // held partners a of residues i..i+2, at a-2, a-1 or a. A pair not held
  // is farther than every cut-off.
  std::vector<int> seconds;
  for (int i = 1; i <= n - 5; ++i) {
    const Triplet& first = triplets[i];
    // Class 3 pairs with nothing: skip its whole row.
    if (first.cls == 3) continue;
    std::array<PartnerCursor, 3> rows{PartnerCursor{work.ca_partners(i)}, PartnerCursor{work.ca_partners(i + 1)},
                                      PartnerCursor{work.ca_partners(i + 2)}};
    seconds.clear();
    {
      std::array<PartnerCursor, 3> merge = rows;
      int last = i + 2;  // last second triplet listed
      for (;;) {
        int a = std::numeric_limits<int>::max();
        for (const PartnerCursor& m : merge)
          if (m.at < m.row.size()) a = std::min(a, static_cast<int>(m.row[m.at].col));
        if (a == std::numeric_limits<int>::max()) break;
        for (PartnerCursor& m : merge) m.seek(a + 1);
        for (int j = std::max(a - 2, last + 1); j <= std::min(a, n - 2); ++j) seconds.push_back(j);
        last = std::max(last, std::min(a, n - 2));
      }
    }
    for (const int j : seconds) {
      const Triplet& second = triplets[j];
      Cutoffs cut;
      if (first.cls == 1 && second.cls == 1) {
        cut = helix_helix;
      } else if (first.cls == 2 && second.cls == 2) {
        cut = strand_strand;
      } else if ((first.all_h && second.all_s) || (first.all_s && second.all_h)) {
        cut = helix_strand;
      } else {
        continue;
      }

      int close = 0, medium = 0;
      for (PartnerCursor& row : rows) {
        row.seek(j);
        for (int a = j; a <= j + 2; ++a) {
          const double d = row.distance(a);
          if (d <= cut.close) ++close;
          if (cut.close < d && d <= cut.medium) ++medium;
        }
      }
      int k;
      if (close >= contact_threshold) {
        k = 1;
      } else if (medium >= contact_threshold) {
        k = 2;
      } else {
        continue;
      }

      Vec3 v;
      for (int c = 0; c < 3; ++c) {
        v[c] = (residues(i).atom(slot_ca)[c] + residues(i + 1).atom(slot_ca)[c] + residues(i + 2).atom(slot_ca)[c] -
                residues(j).atom(slot_ca)[c] - residues(j + 1).atom(slot_ca)[c] - residues(j + 2).atom(slot_ca)[c]) /
               centroid_divisor;
      }
      const double separation = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const double cell = separation < clash_distance
                              ? clash_penalty
                              : tables.e_tri(std::max(first.index, second.index), std::min(first.index, second.index), k);
      energy = energy + cell;
      if (sink) sink->add(Term::triplet, cell, {i, i + 1, i + 2, j, j + 1, j + 2});
    }
  }
  return energy;
}

}  // namespace cg
