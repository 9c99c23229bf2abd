// triplet_term: contact energy between residue triplets.
#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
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
static_assert(triplet_helix_helix.close < triplet_helix_helix.medium &&
              triplet_strand_strand.close < triplet_strand_strand.medium &&
              triplet_helix_strand.close < triplet_helix_strand.medium);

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

namespace triplet_detail {

// What decides the cut-offs of a pair: the class, and for classes 1 and 2
// whether the letters are pure ("HHH", "SSS").
enum Kind : std::uint8_t { other, helix_like, pure_helix, strand_like, pure_strand, n_kinds };
inline Kind kind_of(const TripletClass& t) {
  if (t.cls == 1) return t.all_h ? pure_helix : helix_like;
  if (t.cls == 2) return t.all_s ? pure_strand : strand_like;
  return other;
}
// Cut-offs of a pair by the kinds of its two triplets; null when the pair
// is not scored. Both of class 1: helix-helix; both of class 2:
// strand-strand; pure helix against pure strand: helix-strand.
inline const TripletCutoffs* cutoffs_of(Kind first, Kind second) {
  const bool h1 = first == helix_like || first == pure_helix, h2 = second == helix_like || second == pure_helix;
  const bool s1 = first == strand_like || first == pure_strand, s2 = second == strand_like || second == pure_strand;
  if (h1 && h2) return &triplet_helix_helix;
  if (s1 && s2) return &triplet_strand_strand;
  if ((first == pure_helix && second == pure_strand) || (first == pure_strand && second == pure_helix))
    return &triplet_helix_strand;
  return nullptr;
}

// The held C-alpha distances of one residue to the residues after it, laid
// out by partner index (infinity where the pair is not held: farther than
// every cut-off), for the three residues of the current first triplet. Each
// residue's row is filled once and wiped when it drops out, so the cost is
// that of the held pairs.
class RollingDistanceRows {
 public:
  // The rows live in the work arrays' buffers.
  RollingDistanceRows(const WorkArrays& work, int n) : work_(work), rows_(work.term_buffers.distance_rows) {
    for (auto& row : rows_) row.assign(static_cast<std::size_t>(n) + 1, std::numeric_limits<double>::infinity());
  }
  // The row of residue r, filled if it is not held yet.
  const double* row(int r) {
    const std::size_t slot = static_cast<std::size_t>(r % 3);
    if (held_[slot] != r) {
      std::vector<double>& dense = rows_[slot];
      if (held_[slot] > 0)
        for (const auto& pair : work_.ca_partners(held_[slot])) dense[static_cast<std::size_t>(pair.col)] = inf;
      for (const auto& pair : work_.ca_partners(r)) dense[static_cast<std::size_t>(pair.col)] = pair.value;
      held_[slot] = r;
    }
    return rows_[slot].data();
  }

 private:
  static constexpr double inf = std::numeric_limits<double>::infinity();
  const WorkArrays& work_;
  std::array<std::vector<double>, 3>& rows_;
  std::array<int, 3> held_{0, 0, 0};
};

// The second-triplet starts of one first triplet, taken out in increasing
// order: a bit per held partner a of its three residues; j is a start when
// one of j, j+1, j+2 is a partner. Taking them out scans the words between
// the lowest and highest partner (a few for a chain of a few hundred
// residues) and empties the set.
class SecondStarts {
 public:
  // The set lives in `words` (a kept buffer).
  SecondStarts(int n, std::vector<std::uint64_t>& words) : words_(words) {
    words_.assign(static_cast<std::size_t>(n) / 64 + 2, 0);
  }
  // Adds a row of held partners (ascending columns).
  template <class Entry>
  void add_partners(std::span<const Entry> row) {
    if (row.empty()) return;
    for (const Entry& pair : row)
      words_[static_cast<std::size_t>(pair.col) / 64] |= std::uint64_t{1} << (static_cast<unsigned>(pair.col) % 64);
    lowest_ = std::min(lowest_, static_cast<int>(row.front().col));
    highest_ = std::max(highest_, static_cast<int>(row.back().col));
  }
  // Hands every start j in from..to to take(j), ascending.
  template <class Take>
  void take_all(int from, int to, Take&& take) {
    if (highest_ < 0) return;
    const int first = std::max(from, lowest_ - 2), last = std::min(to, highest_);
    for (int w = first / 64; first <= last && w <= last / 64; ++w) {
      const std::uint64_t here = words_[static_cast<std::size_t>(w)];
      const std::uint64_t next = words_[static_cast<std::size_t>(w) + 1];
      std::uint64_t starts = here | (here >> 1) | (next << 63) | (here >> 2) | (next << 62);
      if (w == first / 64) starts &= ~std::uint64_t{0} << (first % 64);
      if (w == last / 64 && last % 64 != 63) starts &= (std::uint64_t{1} << (last % 64 + 1)) - 1;
      for (; starts != 0; starts &= starts - 1) take(w * 64 + std::countr_zero(starts));
    }
    for (int w = lowest_ / 64; w <= highest_ / 64; ++w) words_[static_cast<std::size_t>(w)] = 0;
    lowest_ = std::numeric_limits<int>::max();
    highest_ = -1;
  }

 private:
  std::vector<std::uint64_t>& words_;
  int lowest_ = std::numeric_limits<int>::max(), highest_ = -1;
};

}  // namespace triplet_detail

// Hands every cell the term reads for residues(1..n) to visit(const
// TripletCell&), in the order the term sums them.
template <class Visit>
void visit_triplet_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  using namespace triplet_detail;
  const int n = residues.size();
  if (n < 6) return;
  constexpr double centroid_divisor = 3.0;

  // Every triplet r, r+1, r+2 (r = 1..n-2), classified once; entry 0 unused.
  std::vector<TripletClass> triplets(static_cast<std::size_t>(n) - 1);
  std::vector<Kind> kinds(static_cast<std::size_t>(n) - 1, other);
  for (int r = 1; r <= n - 2; ++r) {
    triplets[r] = classify_triplet(residues, r);
    kinds[r] = kind_of(triplets[r]);
  }

  // A pair of triplets scores only when some C-alpha of one lies within the
  // widest cut-off (16 A, as far as the prepared C-alpha pairs reach) of some
  // C-alpha of the other: the second triplets worth testing start at the
  // held partners a of residues i..i+2, at a-2, a-1 or a. A pair not held
  // is farther than every cut-off.
  RollingDistanceRows distances(work, n);
  SecondStarts seconds(n, work.term_buffers.start_words);
  for (int i = 1; i <= n - 5; ++i) {
    const TripletClass& first = triplets[i];
    // Class 3 pairs with nothing: skip its whole row.
    if (first.cls == 3) continue;
    const std::array<const double*, 3> rows{distances.row(i), distances.row(i + 1), distances.row(i + 2)};
    for (int r = i; r <= i + 2; ++r)
      seconds.add_partners(work.ca_partners(r));

    // Cut-offs against each kind of second triplet.
    std::array<const TripletCutoffs*, n_kinds> cut_for{};
    for (int k = 0; k < n_kinds; ++k) cut_for[k] = cutoffs_of(kinds[i], static_cast<Kind>(k));
    seconds.take_all(i + 3, n - 2, [&](int j) {
      const TripletCutoffs* cut = cut_for[kinds[j]];
      if (cut == nullptr) return;
      // Every close cut-off lies below its medium one, so a distance within
      // the close cut-off is within the medium one too: the medium count
      // (close < d <= medium) is those within the medium cut-off less the
      // close ones (a not-a-number distance is in neither).
      int close = 0, within_medium = 0;
      for (const double* row : rows) {
        for (int a = j; a <= j + 2; ++a) {
          const double d = row[a];
          close += d <= cut->close;
          within_medium += d <= cut->medium;
        }
      }
      const int medium = within_medium - close;
      int k;
      if (close >= triplet_contact_threshold) {
        k = 1;
      } else if (medium >= triplet_contact_threshold) {
        k = 2;
      } else {
        return;
      }

      const TripletClass& second = triplets[j];
      Vec3 v;
      for (int c = 0; c < 3; ++c) {
        v[c] = (residues(i).atom(slot_ca)[c] + residues(i + 1).atom(slot_ca)[c] + residues(i + 2).atom(slot_ca)[c] -
                residues(j).atom(slot_ca)[c] - residues(j + 1).atom(slot_ca)[c] - residues(j + 2).atom(slot_ca)[c]) /
               centroid_divisor;
      }
      const double separation = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      visit(TripletCell{i, j, std::max(first.index, second.index), std::min(first.index, second.index), k,
                        separation < triplet_clash_distance});
    });
  }
}

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double triplet_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                    ContributionSink* sink = nullptr);

}  // namespace cg
