#include "train/feature_counts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <ostream>

#include "energy/hbond_ca.hpp"
#include "energy/pairwise.hpp"
#include "energy/sas_ca.hpp"
#include "energy/short_range.hpp"
#include "energy/three_body.hpp"
#include "energy/triplet.hpp"
#include "geometry/dssp_ca.hpp"
#include "geometry/primitives.hpp"

namespace cg {
namespace {

constexpr double orientation_distance = 6.0;

// Unit vector from the side-chain point of j to that of i.
Vec3 toward(const WorkArrays& work, int i, int j) {
  if (i < j) {
    const Vec3& u = work.sc_unit(i, j);
    return {-u[0], -u[1], -u[2]};
  }
  return work.sc_unit(j, i);
}

bool orientation_ok(const ResidueArray& res, const WorkArrays& work, int i, int j, double d) {
  if (!(d > orientation_distance)) return true;
  const Vec3 u = toward(work, i, j);
  if (res(i).res_type != type_gly && dot(u, work.sc_dir(i)) >= 0.0) return false;
  if (res(j).res_type != type_gly && dot(u, work.sc_dir(j)) <= 0.0) return false;
  return true;
}

std::vector<std::vector<int>> segments(int n, const ResidueArray& res, char letter) {
  std::vector<std::vector<int>> segs;
  for (int i = 2; i <= n - 1; ++i) {
    if (res(i).ss != letter) continue;
    if (!segs.empty() && res(i - 1).ss == letter)
      segs.back().push_back(i);
    else
      segs.push_back({i});
  }
  return segs;
}

}  // namespace

int coarse_class(int t) { return tri_coarse_type(t); }

int chain_size_class(int n) {
  if (n < 100) return 1;
  if (n < 160) return 2;
  if (n < 250) return 3;
  return 4;
}

namespace {
template <std::size_t R>
void add_table(Table<R>& into, const Table<R>& from) {
  for (std::size_t i = 0; i < into.cells.size(); ++i) into.cells[i] += from.cells[i];
}
}  // namespace

void add_counts(FeatureCounts& a, const FeatureCounts& b) {
  add_table(a.pairwise, b.pairwise);
  add_table(a.pairwise_rows_by_size, b.pairwise_rows_by_size);
  add_table(a.pairwise_bins_by_size, b.pairwise_bins_by_size);
  add_table(a.hbond, b.hbond);
  add_table(a.hbond_candidates, b.hbond_candidates);
  for (int s = 0; s < 3; ++s) add_table(a.short_range[s], b.short_range[s]);
  add_table(a.three_body, b.three_body);
  add_table(a.three_body_composition, b.three_body_composition);
  add_table(a.sas, b.sas);
  add_table(a.tri, b.tri);
  add_table(a.tri_composition, b.tri_composition);
  a.tri_clashes += b.tri_clashes;
  for (auto [x, y] : {std::pair{&a.self13, &b.self13}, {&a.self14, &b.self14}, {&a.self12, &b.self12},
                      {&a.pair00, &b.pair00}, {&a.pair11, &b.pair11}, {&a.pair02, &b.pair02},
                      {&a.pair13, &b.pair13}, {&a.pair01, &b.pair01}, {&a.pair03, &b.pair03},
                      {&a.pair30, &b.pair30}, {&a.interhh, &b.interhh}, {&a.interhs, &b.interhs},
                      {&a.interss, &b.interss}})
    add_table(*x, *y);
  add_table(a.helix_composition, b.helix_composition);
  add_table(a.strand_composition, b.strand_composition);
  a.structures += b.structures;
  a.residues += b.residues;
  a.residues_skipped += b.residues_skipped;
}

void count_features(int n, const ResidueArray& res, const WorkArrays& work,
                    const EnergyTables& tables, const BreakMask& mask, FeatureCounts& counts) {
  ++counts.structures;
  // A residue is usable when the C-alpha window that places its rebuilt
  // atoms, side-chain point and letter (i-2 .. i+2) is intact.
  std::vector<char> ok(n + 2, 0);
  for (int i = 1; i <= n; ++i) {
    ok[i] = mask.clean(i - 2, i + 2) ? 1 : 0;
    ++counts.residues;
    if (!ok[i]) ++counts.residues_skipped;
  }
  auto type = [&](int i) { return res(i).res_type; };
  // Every table cell is counted from the term's own visit of it, skipped
  // when a residue it involves is not usable.
  const auto usable = [&](std::initializer_list<int> residues) {
    for (const int r : residues)
      if (!ok[r]) return false;
    return true;
  };

  // Pairwise, also by chain-size class.
  const int size_class = chain_size_class(n);
  visit_pairwise_cells(n, res, work, [&](const PairwiseCell& c) {
    if (!usable({c.i, c.j})) return;
    counts.pairwise(c.oriented, c.partner, c.bin) += 1;
    counts.pairwise_rows_by_size(size_class, c.oriented, c.partner) += 1;
    counts.pairwise_bins_by_size(size_class, c.bin) += 1;
  });

  // Solvent accessibility; the term's messages about overlapping atoms are
  // not wanted here.
  {
    std::ostream quiet(nullptr);
    visit_sas_cells(n, res, work, tables, quiet, [&](const SasCell& c) {
      if (usable({c.residue})) counts.sas(c.type, c.bin) += 1;
    });
  }

  // Backbone hydrogen bonds. The donor's N and H come from unit i-1
  // (window i-2 .. i+1), the acceptor's C and O from unit j (j-1 .. j+2).
  const auto donor_ok = [&](int i) { return mask.clean(i - 2, i + 1); };
  const auto acceptor_ok = [&](int j) { return mask.clean(j - 1, j + 2); };
  visit_hbond_cells(n, res, work, [&](const HbondCell& c) {
    if (donor_ok(c.donor) && acceptor_ok(c.acceptor)) counts.hbond(c.distance_bin, c.angle_bin) += 1;
  });
  // Candidates (the scorer reads no cell for them): every donor-acceptor
  // pair whose N-O distance passes the first test, by distance bin.
  for (int i = 2; i <= n; ++i) {
    if (type(i) == type_pro || !donor_ok(i)) continue;
    for (int j = 1; j <= n - 1; ++j) {
      if (std::abs(i - j) < 3 || !acceptor_ok(j)) continue;
      std::int32_t hb = 0;
      double d_no = 0.0, ang = 0.0;
      if_hbond_ca(res(j).atom(slot_c), res(j).atom(slot_o), res(i).atom(slot_n), work.amide_h(i), hb,
                  d_no, ang);
      if (!(d_no <= hbond_no_cutoff)) continue;
      const int b = hbond_distance_bin(cal_dis(res(i).atom(slot_n), res(j).atom(slot_c)));
      if (b != 0) counts.hbond_candidates(b) += 1;
    }
  }

  // Short range.
  visit_short_range_cells(n, res, work, [&](const ShortRangeCell& c) {
    if (usable({c.residue}))
      counts.short_range[static_cast<std::size_t>(c.state)](c.type, c.dihedral_before, c.angle, c.dihedral_after) +=
          1;
  });

  // Three-body; the composition counts every residue that may take part.
  for (int i = 1; i <= n - 1; ++i)
    if (ok[i]) counts.three_body_composition(type(i)) += 1;
  visit_three_body_cells(n, res, work, [&](const ThreeBodyCell& c) {
    if (usable({c.i, c.j, c.k})) counts.three_body(c.a, c.b, c.c) += 1;
  });

  // Triplets. A triplet is usable when the windows of its three residues
  // are; the composition counts every usable triplet.
  if (n >= 6) {
    for (int r = 1; r <= n - 2; ++r)
      if (usable({r, r + 1, r + 2})) counts.tri_composition(classify_triplet(res, r).index) += 1;
  }
  visit_triplet_cells(n, res, work, [&](const TripletCell& c) {
    if (!usable({c.i, c.i + 1, c.i + 2, c.j, c.j + 1, c.j + 2})) return;
    if (c.clash)  // scored by the fixed clash penalty
      ++counts.tri_clashes;
    else
      counts.tri(c.larger, c.smaller, c.state) += 1;
  });

  // Packing.
  const auto helices = segments(n, res, 'H');
  const auto strands = segments(n, res, 'S');
  for (const auto& seg : helices)
    for (int r : seg)
      if (ok[r]) counts.helix_composition(type(r)) += 1;
  for (const auto& seg : strands)
    for (int r : seg)
      if (ok[r]) counts.strand_composition(type(r)) += 1;
  for (const auto& seg : helices) {
    const int len = static_cast<int>(seg.size());
    for (int m = 1; m <= len - 3; ++m) {
      const int r = seg[m - 1];
      if (ok[r] && ok[r + 3]) counts.self13(type(r), type(r + 3)) += 1;
      if (m <= len - 4 && ok[r] && ok[r + 4]) counts.self14(type(r), type(r + 4)) += 1;
    }
  }
  auto sc_d = [&](int i, int j) { return work.sc_dist(std::min(i, j), std::max(i, j)); };
  for (std::size_t k1 = 0; k1 + 1 < helices.size(); ++k1)
    for (int i : helices[k1])
      for (std::size_t k2 = k1 + 1; k2 < helices.size(); ++k2)
        for (int j : helices[k2]) {
          if (!ok[i] || !ok[j]) continue;
          const int lo = std::min(type(i), type(j)), hi = std::max(type(i), type(j));
          const double d = sc_d(i, j);
          if (d > tables.rc_hh(lo, hi) || !orientation_ok(res, work, i, j, d)) continue;
          counts.interhh(lo, hi) += 1;
        }
  for (const auto& seg : strands) {
    const int len = static_cast<int>(seg.size());
    for (int m = 1; m <= len - 2; ++m) {
      const int r = seg[m - 1];
      if (ok[r] && ok[r + 2]) counts.self12(type(r), type(r + 2)) += 1;
    }
  }
  for (int i = 2; i <= n - 1; ++i) {
    if (res(i).ss != 'H' || !ok[i]) continue;
    for (int j = 2; j <= n - 1; ++j) {
      if (res(j).ss != 'S' || !ok[j]) continue;
      const int a = type(i), b = type(j);
      const double d = sc_d(i, j);
      if (d > tables.rc_hs(a, b) || !orientation_ok(res, work, i, j, d)) continue;
      counts.interhs(a, b) += 1;
    }
  }
  // Ladders; the mask of ladder steps keeps them out of the strand contacts.
  std::vector<char> ladder(static_cast<std::size_t>(n + 1) * (n + 1), 0);
  auto mark = [&](int i, int j) { ladder[static_cast<std::size_t>(i) * (n + 1) + j] = 1; };
  for (int i = 1; i <= n - 1; ++i) {
    if (res(i).ss != 'S') continue;
    for (int j = i + 1; j <= n; ++j) {
      if (res(j).ss != 'S') continue;
      const int state = work.sheet_pair(i, j);
      if (state == 0) continue;
      const int a = type(i), b = type(j);
      const bool pair_ok = ok[i] && ok[j];
      if (state == 2 || state == -2) {
        if (pair_ok) {
          if (state == 2 && a != type_pro && b != type_pro) counts.pair00(a, b) += 1;
          if (state == -2) counts.pair11(a, b) += 1;
        }
        if (i <= n - 2 && j >= 3 && work.sheet_pair(i + 2, j - 2) == state) {
          for (int p = 0; p <= 2; ++p)
            for (int q = 0; q <= 2; ++q) mark(i + p, j - q);
          const int a2 = type(i + 2), b2 = type(j - 2);
          const bool step_ok = pair_ok && ok[i + 2] && ok[j - 2];
          if (step_ok && state == 2) {
            if (a != type_pro && b2 != type_pro) counts.pair02(a, b2) += 1;
            if (b != type_pro && a2 != type_pro) counts.pair02(b, a2) += 1;
          }
          if (step_ok && state == -2) {
            counts.pair13(a, b2) += 1;
            counts.pair13(b, a2) += 1;
          }
        }
      } else {
        // Parallel: X is the residue tested for proline first, Y its partner.
        const int x = state == 1 ? i : j, y = state == 1 ? j : i;
        if (pair_ok && type(x) != type_pro) counts.pair01(type(x), type(y)) += 1;
        if (i <= n - 2 && j <= n - 2 && work.sheet_pair(i + 2, j + 2) == state) {
          for (int p = 0; p <= 2; ++p)
            for (int q = 0; q <= 2; ++q) mark(i + p, j + q);
          const bool step_ok = pair_ok && ok[i + 2] && ok[j + 2];
          if (step_ok && type(x) != type_pro) counts.pair03(type(x), type(y + 2)) += 1;
          if (step_ok && type(x + 2) != type_pro) counts.pair30(type(y), type(x + 2)) += 1;
        }
      }
    }
  }
  for (int i = 2; i <= n - 2; ++i) {
    if (res(i).ss != 'S' || !ok[i]) continue;
    for (int j = i + 1; j <= n - 1; ++j) {
      if (res(j).ss != 'S' || !ok[j] || ladder[static_cast<std::size_t>(i) * (n + 1) + j]) continue;
      if (dot(work.sc_dir(i), work.sc_dir(j)) > 0) continue;
      const int lo = std::min(type(i), type(j)), hi = std::max(type(i), type(j));
      if (work.sc_dist(i, j) <= tables.rc_ss(lo, hi)) counts.interss(lo, hi) += 1;
    }
  }
}

}  // namespace cg
