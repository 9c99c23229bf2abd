// packing_term: packing of helices and strands, with its six sub-totals packing_parts[0..5].
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "core/structure.hpp"
#include "core/sparse_rows.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// The packing tables, in the order of the sub-totals that read them.
enum class PackingTable : int {
  helix_i3,
  helix_i4,
  helix_helix,
  strand_i2,
  helix_strand,
  antiparallel_bonded,
  antiparallel_facing,
  antiparallel_bonded_step,
  antiparallel_facing_step,
  parallel,
  parallel_step_forward,
  parallel_step_backward,
  strand_strand
};
inline constexpr int n_packing_tables = 13;

// The table `which` of a set of packing tables (EnergyTables, or counts laid
// out under the same names).
template <class Tables>
auto& packing_table(Tables& tables, PackingTable which) {
  switch (which) {
    case PackingTable::helix_i3:
      return tables.helix_i3;
    case PackingTable::helix_i4:
      return tables.helix_i4;
    case PackingTable::helix_helix:
      return tables.helix_helix;
    case PackingTable::strand_i2:
      return tables.strand_i2;
    case PackingTable::helix_strand:
      return tables.helix_strand;
    case PackingTable::antiparallel_bonded:
      return tables.antiparallel_bonded;
    case PackingTable::antiparallel_facing:
      return tables.antiparallel_facing;
    case PackingTable::antiparallel_bonded_step:
      return tables.antiparallel_bonded_step;
    case PackingTable::antiparallel_facing_step:
      return tables.antiparallel_facing_step;
    case PackingTable::parallel:
      return tables.parallel;
    case PackingTable::parallel_step_forward:
      return tables.parallel_step_forward;
    case PackingTable::parallel_step_backward:
      return tables.parallel_step_backward;
    case PackingTable::strand_strand:
      break;
  }
  return tables.strand_strand;
}

// One table cell the term reads: table(a, b) for the pair of residues
// (first, second), added to sub-total packing_parts[sub]. A cell found two residues
// along a strand ladder (step -1 antiparallel, +1 parallel; 0 for every
// other cell) also depends on the ladder pair (ladder_i, ladder_j) it
// continues: the step spans ladder_i, ladder_j, ladder_i + 2 and
// ladder_j + 2 step.
struct PackingCell {
  int sub;
  PackingTable table;
  int a, b;
  int first, second;
  int ladder_i = 0, ladder_j = 0, step = 0;
};

// A run of consecutive residues with the same letter: residues first ..
// first + length - 1. Residues 1 and n never belong to a segment.
using PackingSegment = ResidueRun;
std::vector<PackingSegment> packing_segments(const Structure& residues, char letter);
// The same into `segments` (its buffer kept).
void packing_segments(const Structure& residues, char letter, std::vector<PackingSegment>& segments);

// Beyond this side-chain distance a helix-helix or helix-strand contact
// counts only when both side chains point towards each other.
inline constexpr double packing_orientation_distance = 6.0;

// True when the contact (i, j) at side-chain distance d is beyond the
// orientation distance and a side chain (glycine exempt) does not face the
// other: i's direction must run against u(i, j), j's along it, u(i, j) the
// unit vector from the side-chain point of j to that of i.
bool packing_orientation_rejects(const Structure& residues, const WorkArrays& work, int i, int j, double d);

// Residue pairs of one strand ladder step, marked so that the off-ladder
// contacts leave them out. Only marked pairs are stored.
struct LadderMask {
  SparseRows<std::uint8_t>& bits;
  // The marks live in `buffer` (a kept table), emptied for n residues.
  LadderMask(int n_residues, SparseRows<std::uint8_t>& buffer) : bits(buffer) { bits.reset(n_residues); }
  // Marks (i + p, j + dj * q) for p, q in 0..2; dj is -1 along an
  // antiparallel ladder and +1 along a parallel one.
  void mark_step(int i, int j, int dj) {
    for (int p = 0; p <= 2; ++p)
      for (int q = 0; q <= 2; ++q) bits.at(i + p, j + dj * q) = 1;
  }
  bool marked(int i, int j) const { return bits.find(i, j) != nullptr; }
};

// Hands every cell the term reads for residues(1..n) to visit(const
// PackingCell&), in the order the term sums them (sub-total by sub-total).
template <class Visit>
void visit_packing_cells(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                         Visit&& visit) {
  const int n = residues.size();
  auto type = [&](int i) { return residues(i).type; };
  const auto known_type = [](int t) { return t >= 1 && t <= n_residue_types; };
  // The reader only produces codes 1..20; a code outside the table
  // (hand-built input) contributes nothing rather than reading outside it.
  const auto cell = [&](PackingCell c) {
    if (known_type(c.a) && known_type(c.b)) visit(c);
  };
  const auto step_cell = [&](int sub, PackingTable table, int a, int b, int first, int second, int i, int j,
                             int step) {
    PackingCell c{sub, table, a, b, first, second};
    c.ladder_i = i;
    c.ladder_j = j;
    c.step = step;
    cell(c);
  };

  // packing_parts[0]: (r, r+3) and (r, r+4) inside each helix segment.
  std::vector<PackingSegment>& helices = work.term_buffers.helix_runs;
  packing_segments(residues, 'H', helices);
  for (const PackingSegment& seg : helices) {
    for (int m = 1; m <= seg.length - 3; ++m) {
      const int r = seg.first + m - 1;
      cell({0, PackingTable::helix_i3, type(r), type(r + 3), r, r + 3});
      if (m <= seg.length - 4) cell({0, PackingTable::helix_i4, type(r), type(r + 4), r, r + 4});
    }
  }

  // Segment of every helix residue (-1 for the others). Side-chain pairs
  // beyond the prepared reach exceed every contact cut-off of the tables, so
  // the contact scans walk the held partners only.
  std::vector<int>& helix_of = work.term_buffers.segment_of;
  helix_of.assign(static_cast<std::size_t>(n) + 1, -1);
  for (std::size_t k = 0; k < helices.size(); ++k)
    for (int r = helices[k].first; r < helices[k].first + helices[k].length; ++r) helix_of[r] = static_cast<int>(k);
  const auto inner_with = [&](int j, char letter) { return j >= 2 && j <= n - 1 && residues(j).ss == letter; };

  // packing_parts[1]: side-chain contacts between residues of two different helices,
  // in the order of the residues of the first helix, then of the second.
  for (std::size_t k1 = 0; k1 + 1 < helices.size(); ++k1) {
    const PackingSegment& s1 = helices[k1];
    for (int i = s1.first; i < s1.first + s1.length; ++i) {
      for (const auto& partner : work.sc_partners(i)) {
        const int j = partner.col;
        if (!(j > i && j <= n - 1 && helix_of[j] > static_cast<int>(k1))) continue;
        const int lo = std::min(type(i), type(j)), hi = std::max(type(i), type(j));
        if (!known_type(lo) || !known_type(hi)) continue;
        const double d = partner.value.dist;
        if (d > tables.helix_helix_cutoff(lo, hi)) continue;
        if (packing_orientation_rejects(residues, work, i, j, d)) continue;
        cell({1, PackingTable::helix_helix, lo, hi, i, j});
      }
    }
  }

  // packing_parts[2]: (r, r+2) inside each strand segment.
  std::vector<PackingSegment>& strands = work.term_buffers.strand_runs;
  packing_segments(residues, 'S', strands);
  for (const PackingSegment& seg : strands) {
    for (int m = 1; m <= seg.length - 2; ++m) {
      const int r = seg.first + m - 1;
      cell({2, PackingTable::strand_i2, type(r), type(r + 2), r, r + 2});
    }
  }

  // packing_parts[3]: side-chain contacts between a helix residue and a strand residue,
  // summed in the order helix residue, then strand residue. A pair is held
  // once, under its lower index, so the contacts are gathered first.
  // Each contact is (helix residue, strand residue, side-chain distance).
  std::vector<ResiduePairDistance>& helix_strand = work.term_buffers.contacts;
  helix_strand.clear();
  for (int a = 2; a <= n - 1; ++a) {
    const char sa = residues(a).ss;
    if (sa != 'H' && sa != 'S') continue;
    for (const auto& partner : work.sc_partners(a)) {
      const int b = partner.col;
      if (b <= a) continue;
      if (sa == 'H' && inner_with(b, 'S')) helix_strand.push_back({a, b, partner.value.dist});
      if (sa == 'S' && inner_with(b, 'H')) helix_strand.push_back({b, a, partner.value.dist});
    }
  }
  // Put in increasing (helix residue, strand residue): the contacts of one
  // helix residue were gathered in increasing strand residue (those from
  // lower strand rows first, then those of its own row), and each pair
  // once, so a stable counting sort by helix residue puts them in that
  // order.
  std::vector<int>& slot = work.term_buffers.contact_slots;
  slot.assign(static_cast<std::size_t>(n) + 2, 0);
  for (const ResiduePairDistance& c : helix_strand) ++slot[static_cast<std::size_t>(c.first) + 1];
  for (std::size_t r = 1; r < slot.size(); ++r) slot[r] += slot[r - 1];
  std::vector<ResiduePairDistance>& by_helix = work.term_buffers.contacts_in_order;
  by_helix.resize(helix_strand.size());
  for (const ResiduePairDistance& c : helix_strand) by_helix[static_cast<std::size_t>(slot[static_cast<std::size_t>(c.first)]++)] = c;
  for (const ResiduePairDistance& c : by_helix) {
    const int i = c.first, j = c.second;
    const int a = type(i), b = type(j);
    if (!known_type(a) || !known_type(b)) continue;
    const double d = c.dist;
    if (d > tables.helix_strand_cutoff(a, b)) continue;
    if (packing_orientation_rejects(residues, work, i, j, d)) continue;
    cell({3, PackingTable::helix_strand, a, b, i, j});
  }

  // packing_parts[4]: strand pairs registered as ladder pairs (residues 1 and n
  // included), and two residues further along the ladder when it continues.
  std::vector<int>& all_strand = work.term_buffers.strand_residues;  // residues 1..n with the letter "S"
  all_strand.clear();
  for (int i = 1; i <= n; ++i)
    if (residues(i).ss == 'S') all_strand.push_back(i);
  LadderMask mask(n, work.term_buffers.ladder_marks);
  // Only pairs with a registered pairing add anything.
  for (const int i : all_strand) {
    if (i > n - 1) break;
    for (const auto& pairing : work.sheet_partners(i)) {
      const int j = pairing.col;
      if (j <= i || j > n || residues(j).ss != 'S') continue;
      const int a = type(i), b = type(j);
      switch (pairing.value) {
        case 2:  // antiparallel, the pair bonded both ways
          if (a != type_pro && b != type_pro) cell({4, PackingTable::antiparallel_bonded, a, b, i, j});
          if (i <= n - 2 && j >= 3 && work.sheet_pair(i + 2, j - 2) == 2) {
            mask.mark_step(i, j, -1);
            const int a2 = type(i + 2), b2 = type(j - 2);
            if (a != type_pro && b2 != type_pro)
              step_cell(4, PackingTable::antiparallel_bonded_step, a, b2, i, j - 2, i, j, -1);
            if (b != type_pro && a2 != type_pro)
              step_cell(4, PackingTable::antiparallel_bonded_step, b, a2, j, i + 2, i, j, -1);
          }
          break;
        case -2:  // antiparallel, the pair between two bonded pairs
          cell({4, PackingTable::antiparallel_facing, a, b, i, j});
          if (i <= n - 2 && j >= 3 && work.sheet_pair(i + 2, j - 2) == -2) {
            mask.mark_step(i, j, -1);
            const int a2 = type(i + 2), b2 = type(j - 2);
            step_cell(4, PackingTable::antiparallel_facing_step, a, b2, i, j - 2, i, j, -1);
            step_cell(4, PackingTable::antiparallel_facing_step, b, a2, j, i + 2, i, j, -1);
          }
          break;
        case 1:  // parallel, i is the residue whose code is tested for proline
          if (a != type_pro) cell({4, PackingTable::parallel, a, b, i, j});
          if (i <= n - 2 && j <= n - 2 && work.sheet_pair(i + 2, j + 2) == 1) {
            mask.mark_step(i, j, +1);
            const int a2 = type(i + 2), b2 = type(j + 2);
            if (a != type_pro) step_cell(4, PackingTable::parallel_step_forward, a, b2, i, j + 2, i, j, +1);
            if (a2 != type_pro) step_cell(4, PackingTable::parallel_step_backward, b, a2, j, i + 2, i, j, +1);
          }
          break;
        case -1:  // parallel, mirror image of state 1 with j tested for proline
          if (b != type_pro) cell({4, PackingTable::parallel, b, a, j, i});
          if (i <= n - 2 && j <= n - 2 && work.sheet_pair(i + 2, j + 2) == -1) {
            mask.mark_step(i, j, +1);
            const int a2 = type(i + 2), b2 = type(j + 2);
            if (b != type_pro) step_cell(4, PackingTable::parallel_step_forward, b, a2, j, i + 2, i, j, +1);
            if (b2 != type_pro) step_cell(4, PackingTable::parallel_step_backward, a, b2, i, j + 2, i, j, +1);
          }
          break;
        default:
          break;
      }
    }
  }

  // packing_parts[5]: strand-strand side-chain contacts that no ladder step covers;
  // the side chains must not point the same way (glycine not exempt).
  for (int i = 2; i <= n - 2; ++i) {
    if (residues(i).ss != 'S') continue;
    const Vec3& dir_i = work.sc_dir(i);
    for (const auto& partner : work.sc_partners(i)) {
      const int j = partner.col;
      if (j <= i || !inner_with(j, 'S')) continue;
      if (mask.marked(i, j)) continue;
      const Vec3& dir_j = work.sc_dir(j);
      if (dir_i[0] * dir_j[0] + dir_i[1] * dir_j[1] + dir_i[2] * dir_j[2] > 0) continue;
      const int lo = std::min(type(i), type(j)), hi = std::max(type(i), type(j));
      if (!known_type(lo) || !known_type(hi)) continue;
      const double d = partner.value.dist;
      if (d <= tables.strand_strand_cutoff(lo, hi)) cell({5, PackingTable::strand_strand, lo, hi, i, j});
    }
  }
}

// Returns the unweighted total of the term for residues(1..n) and its six
// sub-totals in `packing_parts`: helix self packing, helix-helix
// contacts, strand self packing, helix-strand contacts, ladder pairs, and
// strand-strand contacts off the ladders. Each table cell added is also
// handed to `sink`, with the two residues of its pair, when one is given.
double packing_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                    std::array<double, 6>& packing_parts, ContributionSink* sink = nullptr);

}  // namespace cg
