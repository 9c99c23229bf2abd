// triplet_term: contact energy between residue triplets.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <span>
#include <vector>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Coarse chemical class (0..3) of a residue type code: 0 small (GLY ALA VAL
// CYS MET), 1 hydrophobic (ILE LEU PHE TYR TRP PRO), 2 polar (SER THR ASN
// GLN), 3 charged (ASP GLU LYS ARG HIS). A code outside 1..20 gives 0.
int tri_coarse_type(int res_type);

// Triplet class of three consecutive secondary-structure letters in chain
// order: 1 for "HHH", "HHL", "LHH"; 2 for "SSS", "SSL", "LSS"; 3 otherwise.
int triplet_ss_class(char letter1, char letter2, char letter3);

// Contact state 1 (close) or 2 (medium) needs at least this many of the nine
// CA-CA distances between the two triplets within the state's cut-off.
inline constexpr int triplet_contact_threshold = 5;
// Two triplets whose CA centroids are nearer than this clash: they get the
// fixed penalty instead of a table energy.
inline constexpr double triplet_clash_distance = 4.0;
inline constexpr double triplet_clash_penalty = 10.0;

// Close and medium CA-CA cut-offs of a scored pair of triplets.
struct TripletCutoffs {
  double close, medium;
};
inline constexpr TripletCutoffs triplet_helix_helix{10.0, 15.0};
inline constexpr TripletCutoffs triplet_strand_strand{7.0, 12.0};
inline constexpr TripletCutoffs triplet_helix_strand{12.0, 16.0};  // pure "HHH" against pure "SSS"

// What the pair scan needs of the triplet starting at residue r.
struct TripletClass {
  int index = 0;       // 1..192: 3 (t - 1) + class, t from the coarse types of r, r+1, r+2
  int cls = 3;         // triplet class 1..3 (triplet_ss_class)
  bool all_h = false;  // letters "HHH"
  bool all_s = false;  // letters "SSS"
};
// The triplet r, r+1, r+2 (r + 2 <= n).
TripletClass classify_triplet(const Structure& residues, int r);

// One cell the term reads: the pair of triplets starting at i and j (i + 3
// <= j) in contact state 1 (close) or 2 (medium), at table cell (larger
// index, smaller index, state); or, when their centroids clash, the fixed
// penalty instead of a table cell.
struct TripletCell {
  int i, j;
  int larger, smaller, state;
  bool clash;
};

// Reads the held C-alpha partners of one residue for columns that only grow.
struct CaPartnerCursor {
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

// Hands every cell the term reads for residues(1..n) to visit(const
// TripletCell&), in the order the term sums them.
template <class Visit>
void visit_triplet_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  const int n = residues.size();
  if (n < 6) return;
  constexpr double centroid_divisor = 3.0;

  // Every triplet r, r+1, r+2 (r = 1..n-2), classified once; entry 0 unused.
  std::vector<TripletClass> triplets(static_cast<std::size_t>(n) - 1);
  for (int r = 1; r <= n - 2; ++r) triplets[r] = classify_triplet(residues, r);

  // A pair of triplets scores only when some C-alpha of one lies within the
  // widest cut-off (16 A, as far as the prepared C-alpha pairs reach) of some
  // C-alpha of the other: the second triplets worth testing start at the
  // held partners a of residues i..i+2, at a-2, a-1 or a. A pair not held
  // is farther than every cut-off.
  std::vector<int> seconds;
  for (int i = 1; i <= n - 5; ++i) {
    const TripletClass& first = triplets[i];
    // Class 3 pairs with nothing: skip its whole row.
    if (first.cls == 3) continue;
    std::array<CaPartnerCursor, 3> rows{CaPartnerCursor{work.ca_partners(i)},
                                        CaPartnerCursor{work.ca_partners(i + 1)},
                                        CaPartnerCursor{work.ca_partners(i + 2)}};
    seconds.clear();
    {
      std::array<CaPartnerCursor, 3> merge = rows;
      int last = i + 2;  // last second triplet listed
      for (;;) {
        int a = std::numeric_limits<int>::max();
        for (const CaPartnerCursor& m : merge)
          if (m.at < m.row.size()) a = std::min(a, static_cast<int>(m.row[m.at].col));
        if (a == std::numeric_limits<int>::max()) break;
        for (CaPartnerCursor& m : merge) m.seek(a + 1);
        for (int j = std::max(a - 2, last + 1); j <= std::min(a, n - 2); ++j) seconds.push_back(j);
        last = std::max(last, std::min(a, n - 2));
      }
    }
    for (const int j : seconds) {
      const TripletClass& second = triplets[j];
      TripletCutoffs cut;
      if (first.cls == 1 && second.cls == 1) {
        cut = triplet_helix_helix;
      } else if (first.cls == 2 && second.cls == 2) {
        cut = triplet_strand_strand;
      } else if ((first.all_h && second.all_s) || (first.all_s && second.all_h)) {
        cut = triplet_helix_strand;
      } else {
        continue;
      }

      int close = 0, medium = 0;
      for (CaPartnerCursor& row : rows) {
        row.seek(j);
        for (int a = j; a <= j + 2; ++a) {
          const double d = row.distance(a);
          if (d <= cut.close) ++close;
          if (cut.close < d && d <= cut.medium) ++medium;
        }
      }
      int k;
      if (close >= triplet_contact_threshold) {
        k = 1;
      } else if (medium >= triplet_contact_threshold) {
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
      visit(TripletCell{i, j, std::max(first.index, second.index), std::min(first.index, second.index), k,
                        separation < triplet_clash_distance});
    }
  }
}

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double triplet_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                    ContributionSink* sink = nullptr);

}  // namespace cg
