#include "train/feature_counts.hpp"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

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

double dot_cells(const std::vector<double>& counts, const std::vector<double>& values) {
  double s = 0.0;
  for (std::size_t k = 0; k < counts.size(); ++k) s += counts[k] * values[k];
  return s;
}

void add_cells(std::vector<double>& into, const std::vector<double>& from) {
  for (std::size_t i = 0; i < into.size(); ++i) into[i] += from[i];
}

template <std::size_t R>
void add_table(Table<R>& into, const Table<R>& from) {
  add_cells(into.cells, from.cells);
}

}  // namespace

double triplet_clash_energy(const FeatureCounts& c, double weight) {
  return weight * triplet_clash_penalty * static_cast<double>(c.tri_clashes);
}

double counted_energy(const FeatureCounts& c, const EnergyTables& t, Term term) {
  // Summed table by table in the listed order, the first table starting
  // the sum.
  const TermTraining& training = term_training_of(term);
  double e = 0.0;
  for (int k = 0; k < training.table_count(); ++k) {
    const FittedTable& fitted = training.tables[static_cast<std::size_t>(k)];
    const double part = dot_cells(table_cells(c, fitted.counts), table_cells(t, fitted.values));
    e = k == 0 ? part : e + part;
  }
  if (training.fixed_energy) e += training.fixed_energy(c, 1.0);  // 1.0 times: exact
  return e;
}

int chain_size_class(int n) {
  if (n < 100) return 1;
  if (n < 160) return 2;
  if (n < 250) return 3;
  return 4;
}

void add_counts(FeatureCounts& a, const FeatureCounts& b) {
  // Every fitted table, then the background counts.
  for (const TermTraining& t : term_training)
    for (int k = 0; k < t.table_count(); ++k) {
      const CountMember& m = t.tables[static_cast<std::size_t>(k)].counts;
      add_cells(table_cells(a, m), table_cells(b, m));
    }
  add_table(a.pairwise_rows_by_size, b.pairwise_rows_by_size);
  add_table(a.pairwise_bins_by_size, b.pairwise_bins_by_size);
  add_table(a.hbond_candidates, b.hbond_candidates);
  add_table(a.three_body_composition, b.three_body_composition);
  add_table(a.tri_composition, b.tri_composition);
  a.tri_clashes += b.tri_clashes;
  add_table(a.helix_composition, b.helix_composition);
  add_table(a.strand_composition, b.strand_composition);
  a.structures += b.structures;
  a.residues += b.residues;
  a.residues_skipped += b.residues_skipped;
}

// Each term's cells are counted from the term's own visit of them, skipped
// when a residue they involve is not usable.

void count_pairwise(const CountInput& in, FeatureCounts& counts) {
  // Also by chain-size class.
  const int size_class = chain_size_class(in.residues.size());
  visit_pairwise_cells(in.residues, in.work, [&](const PairwiseCell& c) {
    if (!in.usable({c.i, c.j})) return;
    counts.pairwise(c.oriented, c.partner, c.bin) += 1;
    counts.pairwise_rows_by_size(size_class, c.oriented, c.partner) += 1;
    counts.pairwise_bins_by_size(size_class, c.bin) += 1;
  });
}

void count_sas(const CountInput& in, FeatureCounts& counts) {
  // The term's overlap diagnostics are not wanted here.
  Diagnostics ignored;
  visit_sas_cells(in.residues, in.work, in.tables, ignored, [&](const SasCell& c) {
    if (in.usable({c.residue})) counts.sas(c.type, c.bin) += 1;
  });
}

void count_hbond(const CountInput& in, FeatureCounts& counts) {
  const Structure& res = in.residues;
  const int n = res.size();
  // The donor's N and H come from unit i-1 (window i-2 .. i+1), the
  // acceptor's C and O from unit j (j-1 .. j+2).
  const auto donor_ok = [&](int i) { return in.mask.clean(i - 2, i + 1); };
  const auto acceptor_ok = [&](int j) { return in.mask.clean(j - 1, j + 2); };
  visit_hbond_cells(res, in.work, [&](const HbondCell& c) {
    if (donor_ok(c.donor) && acceptor_ok(c.acceptor)) counts.hbond(c.distance_bin, c.angle_bin) += 1;
  });
  // Candidates (the scorer reads no cell for them): every donor-acceptor
  // pair whose N-O distance passes the first test, by distance bin.
  for (int i = 2; i <= n; ++i) {
    if (res(i).type == type_pro || !donor_ok(i)) continue;
    for (int j = 1; j <= n - 1; ++j) {
      if (std::abs(i - j) < 3 || !acceptor_ok(j)) continue;
      std::int32_t hb = 0;
      double d_no = 0.0, ang = 0.0;
      geometric_hbond(res(j).atom(slot_c), res(j).atom(slot_o), res(i).atom(slot_n), in.work.amide_h(i), hb,
                      d_no, ang);
      if (!(d_no <= hbond_no_cutoff)) continue;
      const int b = hbond_distance_bin(point_distance(res(i).atom(slot_n), res(j).atom(slot_c)));
      if (b != 0) counts.hbond_candidates(b) += 1;
    }
  }
}

void count_short_range(const CountInput& in, FeatureCounts& counts) {
  visit_short_range_cells(in.residues, in.work, [&](const ShortRangeCell& c) {
    if (in.usable({c.residue}))
      short_range_table(counts, c.state)(c.type, c.dihedral_before, c.angle, c.dihedral_after) += 1;
  });
}

void count_three_body(const CountInput& in, FeatureCounts& counts) {
  // The composition counts every residue that may take part.
  for (int i = 1; i <= in.residues.size() - 1; ++i)
    if (in.ok[static_cast<std::size_t>(i)]) counts.three_body_composition(in.residues(i).type) += 1;
  visit_three_body_cells(in.residues, in.work, [&](const ThreeBodyCell& c) {
    if (in.usable({c.i, c.j, c.k})) counts.three_body(c.a, c.b, c.c) += 1;
  });
}

void count_triplet(const CountInput& in, FeatureCounts& counts) {
  // A triplet is usable when the windows of its three residues are; the
  // composition counts every usable triplet.
  const int n = in.residues.size();
  if (n >= 6) {
    for (int r = 1; r <= n - 2; ++r)
      if (in.usable({r, r + 1, r + 2})) counts.tri_composition(classify_triplet(in.residues, r).index) += 1;
  }
  visit_triplet_cells(in.residues, in.work, [&](const TripletCell& c) {
    if (!in.usable({c.i, c.i + 1, c.i + 2, c.j, c.j + 1, c.j + 2})) return;
    if (c.clash)  // scored by the fixed clash penalty
      ++counts.tri_clashes;
    else
      counts.tri(c.larger, c.smaller, c.state) += 1;
  });
}

void count_packing(const CountInput& in, FeatureCounts& counts) {
  // The compositions count the helix and strand residues.
  for (const PackingSegment& seg : packing_segments(in.residues, 'H'))
    for (int r = seg.first; r < seg.first + seg.length; ++r)
      if (in.ok[static_cast<std::size_t>(r)]) counts.helix_composition(in.residues(r).type) += 1;
  for (const PackingSegment& seg : packing_segments(in.residues, 'S'))
    for (int r = seg.first; r < seg.first + seg.length; ++r)
      if (in.ok[static_cast<std::size_t>(r)]) counts.strand_composition(in.residues(r).type) += 1;
  visit_packing_cells(in.residues, in.work, in.tables, [&](const PackingCell& c) {
    if (!in.usable({c.first, c.second})) return;
    if (c.step != 0 && !in.usable({c.ladder_i, c.ladder_j, c.ladder_i + 2, c.ladder_j + 2 * c.step})) return;
    packing_table(counts, c.table)(c.a, c.b) += 1;
  });
}

void count_features(const Structure& res, const WorkArrays& work, const EnergyTables& tables,
                    const BreakMask& mask, FeatureCounts& counts) {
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
  const CountInput input{res, work, tables, mask, ok};
  for (const TermTraining& t : term_training) t.count(input, counts);
}

}  // namespace cg
