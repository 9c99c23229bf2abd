#include "energy/packing.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/sparse_rows.hpp"

namespace cg {
namespace {

// Beyond this side-chain distance a helix-helix or helix-strand contact
// counts only when both side chains point towards each other.
constexpr double orientation_distance = 6.0;

// A run of consecutive residues with the same letter: residues first ..
// first + length - 1. Residues 1 and n never belong to a segment.
struct Segment {
  int first;
  int length;
};

std::vector<Segment> find_segments(int n, const Structure& residues, char letter) {
  std::vector<Segment> segments;
  for (int i = 2; i <= n - 1; ++i) {
    if (residues(i).ss != letter) continue;
    if (!segments.empty() && residues(i - 1).ss == letter)
      ++segments.back().length;
    else
      segments.push_back({i, 1});
  }
  return segments;
}

// Residues 2..n-1 with the letter, in chain order.
std::vector<int> inner_residues_with(int n, const Structure& residues, char letter) {
  std::vector<int> list;
  for (int i = 2; i <= n - 1; ++i)
    if (residues(i).ss == letter) list.push_back(i);
  return list;
}

bool known_type(int t) { return t >= 1 && t <= n_residue_types; }

// Adds table(a, b) to sum, for the types a and b of residues ri and rj, and
// hands the cell to the sink. The reader only produces codes 1..20; a code
// outside the table (hand-built input) contributes nothing rather than
// reading outside it.
void add_cell(double& sum, const Table<2>& table, int a, int b, int ri, int rj, ContributionSink* sink) {
  if (!known_type(a) || !known_type(b)) return;
  const double cell = table(a, b);
  sum += cell;
  if (sink) sink->add(Term::packing, cell, {ri, rj});
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Checks shared by the contact sub-totals, over the work arrays and types.
struct Contacts {
  const Structure& residues;
  const WorkArrays& work;

  int type(int i) const { return residues(i).res_type; }

  // u(i, j): unit vector from the side-chain point of j to that of i.
  Vec3 towards(int i, int j) const {
    if (i < j) {
      const Vec3& s = work.sc_unit(i, j);
      return {-s[0], -s[1], -s[2]};
    }
    return work.sc_unit(j, i);
  }

  // Beyond the orientation distance both side chains (glycine exempt) must
  // face each other: i's direction against u(i, j), j's along it.
  bool orientation_rejects(int i, int j, double d) const {
    if (d > orientation_distance) {
      const Vec3 u = towards(i, j);
      if (type(i) != type_gly && dot(u, work.sc_dir(i)) >= 0) return true;
      if (type(j) != type_gly && dot(u, work.sc_dir(j)) <= 0) return true;
    }
    return false;
  }
};

// Residue pairs of one strand ladder step, marked so that the off-ladder
// contacts leave them out. Only marked pairs are stored.
struct LadderMask {
  SparseRows<std::uint8_t> bits;
  explicit LadderMask(int n_residues) { bits.reset(n_residues); }
  // Marks (i + p, j + dj * q) for p, q in 0..2; dj is -1 along an
  // antiparallel ladder and +1 along a parallel one.
  void mark_step(int i, int j, int dj) {
    for (int p = 0; p <= 2; ++p)
      for (int q = 0; q <= 2; ++q) bits.at(i + p, j + dj * q) = 1;
  }
  bool marked(int i, int j) const { return bits.find(i, j) != nullptr; }
};

// A helix-strand contact found in the pair scan, kept to be summed in the
// order helix residue, then strand residue.
struct HelixStrandContact {
  int helix, strand;
  double dist;
};

}  // namespace

double packing_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                    std::array<double, 6>& packing_parts, ContributionSink* sink) {
  const int n = residues.size();
  const Contacts contacts{residues, work};
  auto type = [&](int i) { return residues(i).res_type; };

  // packing_parts(1): (r, r+3) and (r, r+4) inside each helix segment.
  const std::vector<Segment> helices = find_segments(n, residues, 'H');
  packing_parts[0] = 0.0;
  for (const Segment& seg : helices) {
    for (int m = 1; m <= seg.length - 3; ++m) {
      const int r = seg.first + m - 1;
      add_cell(packing_parts[0], tables.self13, type(r), type(r + 3), r, r + 3, sink);
      if (m <= seg.length - 4) add_cell(packing_parts[0], tables.self14, type(r), type(r + 4), r, r + 4, sink);
    }
  }

  // Segment of every helix residue (-1 for the others). Side-chain pairs
  // beyond the prepared reach exceed every contact cut-off of the tables, so
  // the contact scans walk the held partners only.
  std::vector<int> helix_of(static_cast<std::size_t>(n) + 1, -1);
  for (std::size_t k = 0; k < helices.size(); ++k)
    for (int r = helices[k].first; r < helices[k].first + helices[k].length; ++r) helix_of[r] = static_cast<int>(k);
  const auto inner_with = [&](int j, char letter) { return j >= 2 && j <= n - 1 && residues(j).ss == letter; };

  // packing_parts(2): side-chain contacts between residues of two different helices,
  // in the order of the residues of the first helix, then of the second.
  packing_parts[1] = 0.0;
  for (std::size_t k1 = 0; k1 + 1 < helices.size(); ++k1) {
    const Segment& s1 = helices[k1];
    for (int i = s1.first; i < s1.first + s1.length; ++i) {
      for (const auto& partner : work.sc_partners(i)) {
        const int j = partner.col;
        if (!(j > i && j <= n - 1 && helix_of[j] > static_cast<int>(k1))) continue;
        const int lo = std::min(type(i), type(j)), hi = std::max(type(i), type(j));
        if (!known_type(lo) || !known_type(hi)) continue;
        const double d = partner.value.dist;
        if (d > tables.rc_hh(lo, hi)) continue;
        if (contacts.orientation_rejects(i, j, d)) continue;
        add_cell(packing_parts[1], tables.interhh, lo, hi, i, j, sink);
      }
    }
  }

  // packing_parts(3): (r, r+2) inside each strand segment.
  const std::vector<Segment> strands = find_segments(n, residues, 'S');
  packing_parts[2] = 0.0;
  for (const Segment& seg : strands) {
    for (int m = 1; m <= seg.length - 2; ++m) {
      const int r = seg.first + m - 1;
      add_cell(packing_parts[2], tables.self12, type(r), type(r + 2), r, r + 2, sink);
    }
  }

  // packing_parts(4): side-chain contacts between a helix residue and a strand residue,
  // summed in the order helix residue, then strand residue. A pair is held
  // once, under its lower index, so the contacts are gathered first.
  const std::vector<int> strand_residues = inner_residues_with(n, residues, 'S');
  std::vector<HelixStrandContact> helix_strand;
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
  std::sort(helix_strand.begin(), helix_strand.end(), [](const HelixStrandContact& x, const HelixStrandContact& y) {
    return x.helix != y.helix ? x.helix < y.helix : x.strand < y.strand;
  });
  packing_parts[3] = 0.0;
  for (const HelixStrandContact& c : helix_strand) {
    const int i = c.helix, j = c.strand;
    const int a = type(i), b = type(j);
    if (!known_type(a) || !known_type(b)) continue;
    const double d = c.dist;
    if (d > tables.rc_hs(a, b)) continue;
    if (contacts.orientation_rejects(i, j, d)) continue;
    add_cell(packing_parts[3], tables.interhs, a, b, i, j, sink);
  }

  // packing_parts(5): strand pairs registered as ladder pairs (residues 1 and n
  // included), and two residues further along the ladder when it continues.
  std::vector<int> all_strand;  // residues 1..n with the letter "S"
  for (int i = 1; i <= n; ++i)
    if (residues(i).ss == 'S') all_strand.push_back(i);
  packing_parts[4] = 0.0;
  LadderMask mask(n);
  // Only pairs with a registered pairing add anything.
  for (const int i : all_strand) {
    if (i > n - 1) break;
    for (const auto& pairing : work.sheet_partners(i)) {
      const int j = pairing.col;
      if (j <= i || j > n || residues(j).ss != 'S') continue;
      const int a = type(i), b = type(j);
      switch (pairing.value) {
        case 2:  // antiparallel, the pair bonded both ways
          if (a != type_pro && b != type_pro) add_cell(packing_parts[4], tables.pair00, a, b, i, j, sink);
          if (i <= n - 2 && j >= 3 && work.sheet_pair(i + 2, j - 2) == 2) {
            mask.mark_step(i, j, -1);
            const int a2 = type(i + 2), b2 = type(j - 2);
            if (a != type_pro && b2 != type_pro) add_cell(packing_parts[4], tables.pair02, a, b2, i, j - 2, sink);
            if (b != type_pro && a2 != type_pro) add_cell(packing_parts[4], tables.pair02, b, a2, j, i + 2, sink);
          }
          break;
        case -2:  // antiparallel, the pair between two bonded pairs
          add_cell(packing_parts[4], tables.pair11, a, b, i, j, sink);
          if (i <= n - 2 && j >= 3 && work.sheet_pair(i + 2, j - 2) == -2) {
            mask.mark_step(i, j, -1);
            const int a2 = type(i + 2), b2 = type(j - 2);
            add_cell(packing_parts[4], tables.pair13, a, b2, i, j - 2, sink);
            add_cell(packing_parts[4], tables.pair13, b, a2, j, i + 2, sink);
          }
          break;
        case 1:  // parallel, i is the residue whose code is tested for proline
          if (a != type_pro) add_cell(packing_parts[4], tables.pair01, a, b, i, j, sink);
          if (i <= n - 2 && j <= n - 2 && work.sheet_pair(i + 2, j + 2) == 1) {
            mask.mark_step(i, j, +1);
            const int a2 = type(i + 2), b2 = type(j + 2);
            if (a != type_pro) add_cell(packing_parts[4], tables.pair03, a, b2, i, j + 2, sink);
            if (a2 != type_pro) add_cell(packing_parts[4], tables.pair30, b, a2, j, i + 2, sink);
          }
          break;
        case -1:  // parallel, mirror image of state 1 with j tested for proline
          if (b != type_pro) add_cell(packing_parts[4], tables.pair01, b, a, j, i, sink);
          if (i <= n - 2 && j <= n - 2 && work.sheet_pair(i + 2, j + 2) == -1) {
            mask.mark_step(i, j, +1);
            const int a2 = type(i + 2), b2 = type(j + 2);
            if (b != type_pro) add_cell(packing_parts[4], tables.pair03, b, a2, j, i + 2, sink);
            if (b2 != type_pro) add_cell(packing_parts[4], tables.pair30, a, b2, i, j + 2, sink);
          }
          break;
        default:
          break;
      }
    }
  }

  // packing_parts(6): strand-strand side-chain contacts that no ladder step covers;
  // the side chains must not point the same way (glycine not exempt).
  packing_parts[5] = 0.0;
  for (const int i : strand_residues) {
    if (i > n - 2) break;
    for (const auto& partner : work.sc_partners(i)) {
      const int j = partner.col;
      if (j <= i || !inner_with(j, 'S')) continue;
      if (mask.marked(i, j)) continue;
      if (dot(work.sc_dir(i), work.sc_dir(j)) > 0) continue;
      const int lo = std::min(type(i), type(j)), hi = std::max(type(i), type(j));
      if (!known_type(lo) || !known_type(hi)) continue;
      const double d = partner.value.dist;
      if (d <= tables.rc_ss(lo, hi)) add_cell(packing_parts[5], tables.interss, lo, hi, i, j, sink);
    }
  }

  double energy = 0.0;
  for (double sub_total : packing_parts) energy += sub_total;
  return energy;
}

}  // namespace cg
