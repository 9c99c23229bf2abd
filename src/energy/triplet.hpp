// triplet_term: contact energy between residue triplets.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <tuple>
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
static_assert(std::tuple_size_v<decltype(TermBuffers::triplet_partner_starts)> == n_kinds);
inline Kind kind_of(const TripletClass& t) {
  if (t.cls == 1) return t.all_h ? pure_helix : helix_like;
  if (t.cls == 2) return t.all_s ? pure_strand : strand_like;
  return other;
}
// The cut-offs a pair of triplets is scored with, by the kinds of its two
// triplets: both of class 1, helix-helix; both of class 2, strand-strand;
// pure helix against pure strand, helix-strand; otherwise not scored.
// (Told by number rather than by the address of the cut-offs, so that the
// tables below are constant expressions under the sanitizers too.)
enum Pairing : std::uint8_t { not_scored, helix_helix, strand_strand, helix_strand };
constexpr Pairing pairing_of(Kind first, Kind second) {
  const bool h1 = first == helix_like || first == pure_helix, h2 = second == helix_like || second == pure_helix;
  const bool s1 = first == strand_like || first == pure_strand, s2 = second == strand_like || second == pure_strand;
  if (h1 && h2) return helix_helix;
  if (s1 && s2) return strand_strand;
  if ((first == pure_helix && second == pure_strand) || (first == pure_strand && second == pure_helix))
    return helix_strand;
  return not_scored;
}
// The cut-offs a pair of triplets may be tested against, each with its own
// count: the close and medium cut-offs of each pairing, in the order of
// Pairing (field 2 (p - 1) is the close one of pairing p, the next the
// medium one).
inline constexpr std::array<double, 6> cut_values{
    triplet_helix_helix.close,     triplet_helix_helix.medium,     triplet_strand_strand.close,
    triplet_strand_strand.medium,  triplet_helix_strand.close,     triplet_helix_strand.medium};
// A packed count holds in bits 4f..4f+3 (field f) how many of the distances
// counted lie within cut_values[f]. A field holds at most 9 (the nine
// distances of a pair of triplets), so fields never carry into each other.
inline constexpr int count_bits = 4;
inline constexpr std::uint32_t count_mask = (std::uint32_t{1} << count_bits) - 1;
static_assert(cut_values.size() * count_bits <= 32 && 9 <= count_mask);

// scored_against[f][s]: a first triplet of kind f is scored against a
// second one of kind s.
inline constexpr std::array<std::array<bool, n_kinds>, n_kinds> scored_against = [] {
  std::array<std::array<bool, n_kinds>, n_kinds> scored{};
  for (int f = 0; f < n_kinds; ++f)
    for (int k = 0; k < n_kinds; ++k) scored[f][k] = pairing_of(static_cast<Kind>(f), static_cast<Kind>(k)) != not_scored;
  return scored;
}();
// count_shifts[f][0][s] and count_shifts[f][1][s]: the bit offsets of the
// close and the medium count of a first triplet of kind f against a second
// one of kind s (0 when the pair is not scored).
inline constexpr auto count_shifts = [] {
  std::array<std::array<std::array<int, n_kinds>, 2>, n_kinds> shifts{};
  for (int f = 0; f < n_kinds; ++f)
    for (int k = 0; k < n_kinds; ++k)
      if (const Pairing p = pairing_of(static_cast<Kind>(f), static_cast<Kind>(k)); p != not_scored) {
        shifts[f][0][k] = count_bits * (2 * (p - 1));
        shifts[f][1][k] = count_bits * (2 * (p - 1) + 1);
      }
  return shifts;
}();

// Every cut-off is a whole number of angstroms, so d <= cut exactly when
// the least whole number not below d is <= cut: the packed count of a
// distance is that of its ceiling, looked up in a table.
inline constexpr bool cut_values_whole_and_positive() {
  for (const double cut : cut_values)
    if (!(cut > 0 && cut <= 64 && cut == static_cast<double>(static_cast<int>(cut)))) return false;
  return true;
}
static_assert(cut_values_whole_and_positive());
inline constexpr int widest_cut = [] {
  int widest = 0;
  for (const double cut : cut_values) widest = std::max(widest, static_cast<int>(cut));
  return widest;
}();
// Field f of entry c is 1 when c <= cut_values[f].
inline constexpr std::array<std::uint32_t, widest_cut + 1> fields_by_ceiling = [] {
  std::array<std::uint32_t, widest_cut + 1> fields{};
  for (int c = 0; c <= widest_cut; ++c)
    for (std::size_t f = 0; f < cut_values.size(); ++f)
      fields[static_cast<std::size_t>(c)] |= static_cast<std::uint32_t>(c <= cut_values[f]) << (count_bits * f);
  return fields;
}();

// The packed count of one distance: field f is 1 when d <= cut_values[f]
// (so 0 in every field for a distance that is not a number).
inline std::uint32_t within_fields(double d) {
  if (!(d <= widest_cut)) return 0;            // beyond every cut-off, or not a number
  if (d <= 0) return fields_by_ceiling[0];     // within every cut-off
  int ceiling = static_cast<int>(d);           // 0..widest_cut, d rounded down
  if (ceiling < d) ++ceiling;
  return fields_by_ceiling[static_cast<std::size_t>(ceiling)];
}

// For the three residues of the current first triplet, the packed counts of
// their held C-alpha distances to each residue after them, summed by
// partner: sums[a] counts the distances from the three residues to residue
// a within each cut-off (0 where no pair is held: farther than every
// cut-off). Each residue's row is added once and taken out when it drops
// out, so the cost is that of the held pairs.
class WithinCounts {
 public:
  // The sums and the rows' counts live in the work arrays' buffers.
  WithinCounts(const WorkArrays& work, int n)
      : work_(work), sums_(work.term_buffers.within_sums), rows_(work.term_buffers.within_rows) {
    sums_.assign(static_cast<std::size_t>(n) + 1, 0);
  }
  // Makes the sums those of residues i, i+1, i+2.
  void hold(int i) {
    for (int r = i; r <= i + 2; ++r) {
      const std::size_t slot = static_cast<std::size_t>(r % 3);
      if (held_[slot] == r) continue;
      std::vector<std::uint32_t>& counts = rows_[slot];
      if (held_[slot] > 0) {
        const auto old = work_.ca_partners(held_[slot]);
        for (std::size_t k = 0; k < old.size(); ++k) sums_[static_cast<std::size_t>(old[k].col)] -= counts[k];
      }
      const auto row = work_.ca_partners(r);
      counts.resize(row.size());
      for (std::size_t k = 0; k < row.size(); ++k) {
        counts[k] = within_fields(row[k].value);
        sums_[static_cast<std::size_t>(row[k].col)] += counts[k];
      }
      held_[slot] = r;
    }
  }
  const std::uint32_t* sums() const { return sums_.data(); }

 private:
  const WorkArrays& work_;
  std::vector<std::uint32_t>& sums_;
  std::array<std::vector<std::uint32_t>, 3>& rows_;
  std::array<int, 3> held_{0, 0, 0};
};

// Whether two triplets clash, from the difference of the sums of their
// C-alphas: their centroids (the sums divided by 3) lie nearer than the
// clash distance. Only a squared length within one part in a billion of
// the bound, far wider than the rounding of either way, takes the
// divisions and the square root the decision is defined by; a length that
// is not a number takes them too.
inline bool centroids_clash(const Vec3& sum_difference) {
  constexpr double centroid_divisor = 3.0;
  constexpr double bound = triplet_clash_distance * centroid_divisor * triplet_clash_distance * centroid_divisor;
  const Vec3& d = sum_difference;
  const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (squared < bound * (1.0 - 1e-9)) return true;
  if (squared > bound * (1.0 + 1e-9)) return false;
  Vec3 v;
  for (int c = 0; c < 3; ++c) v[c] = d[c] / centroid_divisor;
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < triplet_clash_distance;
}

}  // namespace triplet_detail

// Hands every cell the term reads for residues(1..n) to visit(const
// TripletCell&), in the order the term sums them.
template <class Visit>
void visit_triplet_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  using namespace triplet_detail;
  const int n = residues.size();
  if (n < 6) return;

  // Every triplet r, r+1, r+2 (r = 1..n-2), classified once; entry 0 unused.
  // For each kind of first triplet, the starts of the triplets it is scored
  // against are listed in increasing order.
  std::vector<int>& index = work.term_buffers.triplet_index;
  std::vector<std::uint8_t>& kinds = work.term_buffers.triplet_kind;
  std::array<std::vector<int>, n_kinds>& partner_starts = work.term_buffers.triplet_partner_starts;
  index.resize(static_cast<std::size_t>(n) - 1);
  kinds.resize(static_cast<std::size_t>(n) - 1);
  for (std::vector<int>& starts : partner_starts) starts.clear();
  for (int r = 1; r <= n - 2; ++r) {
    const TripletClass t = classify_triplet(residues, r);
    index[r] = t.index;
    const Kind kind = kind_of(t);
    kinds[r] = kind;
    for (int f = 0; f < n_kinds; ++f)
      if (scored_against[f][kind]) partner_starts[f].push_back(r);
  }
  // partner_starts[f][next[f]] is the first start from i + 3 on.
  std::array<std::size_t, n_kinds> next{};

  // A pair of triplets scores only when some C-alpha of one lies within the
  // widest cut-off (16 A, as far as the prepared C-alpha pairs reach) of some
  // C-alpha of the other: the second triplets worth testing start between
  // the lowest held partner of residues i..i+2 less 2 and the highest. A
  // pair not held is farther than every cut-off, and a second triplet with
  // no held pair counts nothing and is not scored.
  WithinCounts counts(work, n);
  for (int i = 1; i <= n - 5; ++i) {
    // Class 3 pairs with nothing: skip its whole row.
    const Kind first_kind = static_cast<Kind>(kinds[i]);
    if (first_kind == other) continue;
    const std::vector<int>& seconds = partner_starts[first_kind];
    std::size_t& from = next[first_kind];
    while (from < seconds.size() && seconds[from] < i + 3) ++from;
    if (from == seconds.size()) continue;

    counts.hold(i);
    const std::uint32_t* sums = counts.sums();
    int lowest = std::numeric_limits<int>::max(), highest = -1;
    for (int r = i; r <= i + 2; ++r) {
      const auto row = work.ca_partners(r);
      if (row.empty()) continue;
      lowest = std::min(lowest, static_cast<int>(row.front().col));
      highest = std::max(highest, static_cast<int>(row.back().col));
    }
    if (highest < 0) continue;

    // Bit offsets of the close and medium counts against each kind of
    // second triplet.
    const std::array<int, n_kinds>& close_shift = count_shifts[first_kind][0];
    const std::array<int, n_kinds>& medium_shift = count_shifts[first_kind][1];
    const int first_index = index[i];
    const int last = std::min(n - 2, highest);
    std::size_t at = from;
    while (at < seconds.size() && seconds[at] < lowest - 2) ++at;
    // The first C-alphas summed once for every second triplet, in the
    // order of the centroid difference below.
    const Vec3 &ca0 = residues(i).atom(slot_ca), &ca1 = residues(i + 1).atom(slot_ca),
               &ca2 = residues(i + 2).atom(slot_ca);
    const Vec3 first_sum{ca0[0] + ca1[0] + ca2[0], ca0[1] + ca1[1] + ca2[1], ca0[2] + ca1[2] + ca2[2]};
    for (; at < seconds.size() && seconds[at] <= last; ++at) {
      const int j = seconds[at];
      // Every close cut-off lies below its medium one, so a distance within
      // the close cut-off is within the medium one too: the medium count
      // (close < d <= medium) is those within the medium cut-off less the
      // close ones (a not-a-number distance is in neither). Neither state
      // is reached with fewer than the threshold within the medium cut-off.
      const std::uint32_t nine = sums[j] + sums[j + 1] + sums[j + 2];
      const int within_medium = static_cast<int>((nine >> medium_shift[kinds[j]]) & count_mask);
      if (within_medium < triplet_contact_threshold) continue;
      const int close = static_cast<int>((nine >> close_shift[kinds[j]]) & count_mask);
      const int medium = within_medium - close;
      int k;
      if (close >= triplet_contact_threshold) {
        k = 1;
      } else if (medium >= triplet_contact_threshold) {
        k = 2;
      } else {
        continue;
      }

      const int second_index = index[j];
      Vec3 sum_difference;
      for (int c = 0; c < 3; ++c)
        sum_difference[c] = first_sum[c] - residues(j).atom(slot_ca)[c] - residues(j + 1).atom(slot_ca)[c] -
                            residues(j + 2).atom(slot_ca)[c];
      visit(TripletCell{i, j, std::max(first_index, second_index), std::min(first_index, second_index), k,
                        centroids_clash(sum_difference)});
    }
  }
}

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double triplet_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                    ContributionSink* sink = nullptr);

}  // namespace cg
