#include "train/feature_counts.hpp"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "energy/hbond_ca.hpp"
#include "energy/packing.hpp"
#include "energy/pairwise.hpp"
#include "energy/sas_ca.hpp"
#include "energy/short_range.hpp"
#include "energy/three_body.hpp"
#include "energy/triplet.hpp"
#include "geometry/dssp_ca.hpp"
#include "geometry/primitives.hpp"

namespace cg {

int coarse_class(int t) { return tri_coarse_type(t); }

namespace {

template <std::size_t R>
double dot_cells(const Table<R>& counts, const Table<R>& values) {
  double s = 0.0;
  for (std::size_t k = 0; k < counts.cells.size(); ++k) s += counts.cells[k] * values.cells[k];
  return s;
}

}  // namespace

double counted_energy(const FeatureCounts& c, const EnergyTables& t, Term term) {
  switch (term) {
    case Term::pairwise:
      return dot_cells(c.pairwise, t.pairwise);
    case Term::sas:
      return dot_cells(c.sas, t.sas);
    case Term::hbond:
      return dot_cells(c.hbond, t.hbond);
    case Term::short_range:
      return dot_cells(c.short_range[0], t.short_range_helix) +
             dot_cells(c.short_range[1], t.short_range_strand) +
             dot_cells(c.short_range[2], t.short_range_loop);
    case Term::three_body:
      return dot_cells(c.three_body, t.three_body);
    case Term::triplet:
      return dot_cells(c.tri, t.triplet) + triplet_clash_penalty * static_cast<double>(c.tri_clashes);
    case Term::packing:
      return dot_cells(c.helix_i3, t.helix_i3) + dot_cells(c.helix_i4, t.helix_i4) +
             dot_cells(c.strand_i2, t.strand_i2) + dot_cells(c.antiparallel_bonded, t.antiparallel_bonded) +
             dot_cells(c.antiparallel_facing, t.antiparallel_facing) +
             dot_cells(c.antiparallel_bonded_step, t.antiparallel_bonded_step) +
             dot_cells(c.antiparallel_facing_step, t.antiparallel_facing_step) +
             dot_cells(c.parallel, t.parallel) + dot_cells(c.parallel_step_forward, t.parallel_step_forward) +
             dot_cells(c.parallel_step_backward, t.parallel_step_backward) +
             dot_cells(c.helix_helix, t.helix_helix) + dot_cells(c.helix_strand, t.helix_strand) +
             dot_cells(c.strand_strand, t.strand_strand);
  }
  return 0.0;  // not reached: the switch names every term (-Wswitch says when one is missing)
}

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
  for (auto [x, y] : {std::pair{&a.helix_i3, &b.helix_i3},
                      {&a.helix_i4, &b.helix_i4},
                      {&a.strand_i2, &b.strand_i2},
                      {&a.antiparallel_bonded, &b.antiparallel_bonded},
                      {&a.antiparallel_facing, &b.antiparallel_facing},
                      {&a.antiparallel_bonded_step, &b.antiparallel_bonded_step},
                      {&a.antiparallel_facing_step, &b.antiparallel_facing_step},
                      {&a.parallel, &b.parallel},
                      {&a.parallel_step_forward, &b.parallel_step_forward},
                      {&a.parallel_step_backward, &b.parallel_step_backward},
                      {&a.helix_helix, &b.helix_helix},
                      {&a.helix_strand, &b.helix_strand},
                      {&a.strand_strand, &b.strand_strand}})
    add_table(*x, *y);
  add_table(a.helix_composition, b.helix_composition);
  add_table(a.strand_composition, b.strand_composition);
  a.structures += b.structures;
  a.residues += b.residues;
  a.residues_skipped += b.residues_skipped;
}

void count_features(const Structure& res, const WorkArrays& work,
                    const EnergyTables& tables, const BreakMask& mask, FeatureCounts& counts) {
  const int n = res.size();
  ++counts.structures;
  // A residue is usable when the C-alpha window that places its rebuilt
  // atoms, side-chain point and letter (i-2 .. i+2) is intact.
  std::vector<char> ok(n + 2, 0);
  for (int i = 1; i <= n; ++i) {
    ok[i] = mask.clean(i - 2, i + 2) ? 1 : 0;
    ++counts.residues;
    if (!ok[i]) ++counts.residues_skipped;
  }
  auto type = [&](int i) { return res(i).type; };
  // Every table cell is counted from the term's own visit of it, skipped
  // when a residue it involves is not usable.
  const auto usable = [&](std::initializer_list<int> residues) {
    for (const int r : residues)
      if (!ok[r]) return false;
    return true;
  };

  // Pairwise, also by chain-size class.
  const int size_class = chain_size_class(n);
  visit_pairwise_cells(res, work, [&](const PairwiseCell& c) {
    if (!usable({c.i, c.j})) return;
    counts.pairwise(c.oriented, c.partner, c.bin) += 1;
    counts.pairwise_rows_by_size(size_class, c.oriented, c.partner) += 1;
    counts.pairwise_bins_by_size(size_class, c.bin) += 1;
  });

  // Solvent accessibility; the term's overlap diagnostics are not wanted
  // here.
  {
    Diagnostics ignored;
    visit_sas_cells(res, work, tables, ignored, [&](const SasCell& c) {
      if (usable({c.residue})) counts.sas(c.type, c.bin) += 1;
    });
  }

  // Backbone hydrogen bonds. The donor's N and H come from unit i-1
  // (window i-2 .. i+1), the acceptor's C and O from unit j (j-1 .. j+2).
  const auto donor_ok = [&](int i) { return mask.clean(i - 2, i + 1); };
  const auto acceptor_ok = [&](int j) { return mask.clean(j - 1, j + 2); };
  visit_hbond_cells(res, work, [&](const HbondCell& c) {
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
      geometric_hbond(res(j).atom(slot_c), res(j).atom(slot_o), res(i).atom(slot_n), work.amide_h(i), hb,
                      d_no, ang);
      if (!(d_no <= hbond_no_cutoff)) continue;
      const int b = hbond_distance_bin(point_distance(res(i).atom(slot_n), res(j).atom(slot_c)));
      if (b != 0) counts.hbond_candidates(b) += 1;
    }
  }

  // Short range.
  visit_short_range_cells(res, work, [&](const ShortRangeCell& c) {
    if (usable({c.residue}))
      counts.short_range[static_cast<std::size_t>(c.state)](c.type, c.dihedral_before, c.angle, c.dihedral_after) +=
          1;
  });

  // Three-body; the composition counts every residue that may take part.
  for (int i = 1; i <= n - 1; ++i)
    if (ok[i]) counts.three_body_composition(type(i)) += 1;
  visit_three_body_cells(res, work, [&](const ThreeBodyCell& c) {
    if (usable({c.i, c.j, c.k})) counts.three_body(c.a, c.b, c.c) += 1;
  });

  // Triplets. A triplet is usable when the windows of its three residues
  // are; the composition counts every usable triplet.
  if (n >= 6) {
    for (int r = 1; r <= n - 2; ++r)
      if (usable({r, r + 1, r + 2})) counts.tri_composition(classify_triplet(res, r).index) += 1;
  }
  visit_triplet_cells(res, work, [&](const TripletCell& c) {
    if (!usable({c.i, c.i + 1, c.i + 2, c.j, c.j + 1, c.j + 2})) return;
    if (c.clash)  // scored by the fixed clash penalty
      ++counts.tri_clashes;
    else
      counts.tri(c.larger, c.smaller, c.state) += 1;
  });

  // Packing; the compositions count the helix and strand residues.
  for (const PackingSegment& seg : packing_segments(res, 'H'))
    for (int r = seg.first; r < seg.first + seg.length; ++r)
      if (ok[r]) counts.helix_composition(type(r)) += 1;
  for (const PackingSegment& seg : packing_segments(res, 'S'))
    for (int r = seg.first; r < seg.first + seg.length; ++r)
      if (ok[r]) counts.strand_composition(type(r)) += 1;
  visit_packing_cells(res, work, tables, [&](const PackingCell& c) {
    if (!usable({c.first, c.second})) return;
    if (c.step != 0 && !usable({c.ladder_i, c.ladder_j, c.ladder_i + 2, c.ladder_j + 2 * c.step})) return;
    packing_table(counts, c.table)(c.a, c.b) += 1;
  });
}

}  // namespace cg
