#include "train/energy_derivation.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/residue.hpp"
#include "energy/short_range.hpp"
#include "train/term_training.hpp"

namespace cg {
namespace {

double clamp_energy(double e, const DerivationOptions& o) { return std::clamp(e, -o.cap, o.cap); }

// -ln(observed / expected) with the same pseudocount added to both.
double ratio_energy(double observed, double expected, const DerivationOptions& o) {
  return clamp_energy(-std::log((observed + o.cell_pseudocount) / (expected + o.cell_pseudocount)), o);
}

template <std::size_t R>
double total(const Table<R>& t) {
  double s = 0.0;
  for (double v : t.cells) s += v;
  return s;
}

std::array<double, 21> fractions(const Table<1>& composition) {
  std::array<double, 21> f{};
  const double sum = total(composition);
  for (int t = 1; t <= 20; ++t) f[t] = sum > 0 ? composition(t) / sum : 1.0 / 20.0;
  return f;
}

double scaled(double e, const DerivationOptions& o, Term t) { return e * o.scale[term_index(t)]; }

// Energies of the cells of a count-ratio table, each -ln(observed /
// expected) with the pseudocount, and with smoothing on, blended with the
// energy of its coarse cell (the pooled observed and expected counts of all
// cells of the same coarse index): (x * fine + K * coarse) / (x + K), x
// the cell's expected count. The expected count, not the observed one,
// measures how much the cell's data says: a cell never seen but expected
// often is well determined (strongly unfavourable) and keeps its own value.
// Cells whose coarse index is negative are not used and come back 0.
std::vector<double> smoothed_ratio_energies(const std::vector<double>& observed,
                                            const std::vector<double>& expected,
                                            const std::vector<int>& coarse, int n_coarse,
                                            const DerivationOptions& o) {
  const std::size_t n = observed.size();
  std::vector<double> e(n, 0.0);
  std::vector<double> co(static_cast<std::size_t>(n_coarse), 0.0), ce(static_cast<std::size_t>(n_coarse), 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (coarse[i] < 0) continue;
    co[coarse[i]] += observed[i];
    ce[coarse[i]] += expected[i];
  }
  const double k = o.smooth_weight;
  for (std::size_t i = 0; i < n; ++i) {
    if (coarse[i] < 0) continue;
    const double fine = ratio_energy(observed[i], expected[i], o);
    if (k <= 0.0) {
      e[i] = fine;
      continue;
    }
    const double rough = ratio_energy(co[coarse[i]], ce[coarse[i]], o);
    e[i] = clamp_energy((expected[i] * fine + k * rough) / (expected[i] + k), o);
  }
  return e;
}

// Coarse oriented type: glycine alone (it has no side-chain direction), the
// others by class and facing.
int coarse_oriented(int ot) {
  const int type = (ot + 1) / 2;
  if (type == type_gly) return 8;
  return 2 * coarse_class(type) + (ot % 2 == 1 ? 0 : 1);
}

// Ordered type-pair table against the product of two compositions.
void pair_table(const Table<2>& obs, const std::array<double, 21>& fa, const std::array<double, 21>& fb,
                bool unordered, const DerivationOptions& o, Table<2>& out) {
  const double n = total(obs);
  std::vector<double> observed(400, 0.0), expected(400, 0.0);
  std::vector<int> coarse(400, -1);
  for (int a = 1; a <= 20; ++a)
    for (int b = 1; b <= 20; ++b) {
      // Symmetric tables are read only as (smaller code, larger code), and
      // only those cells are written to and loaded from the files.
      if (unordered && b < a) continue;
      const double mult = unordered && a != b ? 2.0 : 1.0;
      const std::size_t cell = obs.offset(a, b);
      observed[cell] = obs(a, b);
      expected[cell] = n * fa[a] * fb[b] * mult;
      const int ca = coarse_class(a), cb = coarse_class(b);
      coarse[cell] = unordered ? 4 * std::min(ca, cb) + std::max(ca, cb) : 4 * ca + cb;
    }
  const std::vector<double> e = smoothed_ratio_energies(observed, expected, coarse, 16, o);
  for (int a = 1; a <= 20; ++a)
    for (int b = 1; b <= 20; ++b) {
      if (unordered && b < a) continue;
      out(a, b) = scaled(e[obs.offset(a, b)], o, Term::packing);
    }
}

}  // namespace


// Pairwise: distance-bin distribution of each (oriented type, partner)
// against the distance-bin distribution of all pairs, pooled or of the
// chains of the same size class.
void derive_pairwise(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  constexpr int classes = chain_size_classes;
  std::array<std::array<double, 21>, classes + 1> pk{};  // [0]: pooled
  for (int s = 1; s <= classes; ++s) {
    double all = 0.0;
    for (int k = 1; k <= 20; ++k) all += c.pairwise_bins_by_size(s, k);
    for (int k = 1; k <= 20; ++k) pk[s][k] = all > 0 ? c.pairwise_bins_by_size(s, k) / all : 0.0;
  }
  {
    double all = 0.0;
    for (int ot = 1; ot <= 40; ++ot)
      for (int tp = 1; tp <= 20; ++tp)
        for (int k = 1; k <= 20; ++k) {
          pk[0][k] += c.pairwise(ot, tp, k);
          all += c.pairwise(ot, tp, k);
        }
    for (int k = 1; k <= 20; ++k) pk[0][k] = all > 0 ? pk[0][k] / all : 0.0;
  }
  const bool by_size = o.pair_reference == DerivationOptions::PairReference::size_class;
  const std::size_t cells = c.pairwise.cells.size();
  std::vector<double> expected(cells, 0.0);
  std::vector<int> coarse(cells, -1);
  for (int ot = 1; ot <= 40; ++ot)
    for (int tp = 1; tp <= 20; ++tp) {
      double nrow = 0.0;
      for (int k = 1; k <= 20; ++k) nrow += c.pairwise(ot, tp, k);
      for (int k = 1; k <= 20; ++k) {
        double x = 0.0;
        if (by_size) {
          for (int s = 1; s <= classes; ++s) x += c.pairwise_rows_by_size(s, ot, tp) * pk[s][k];
        } else {
          x = nrow * pk[0][k];
        }
        const std::size_t cell = c.pairwise.offset(ot, tp, k);
        expected[cell] = x;
        const int partner = tp == type_gly ? 4 : coarse_class(tp);
        coarse[cell] = (coarse_oriented(ot) * 5 + partner) * 20 + (k - 1);
      }
    }
  const std::vector<double> e = smoothed_ratio_energies(c.pairwise.cells, expected, coarse, 9 * 5 * 20, o);
  for (std::size_t cell = 0; cell < cells; ++cell)
    t.pairwise.cells[cell] = scaled(e[cell], o, Term::pairwise);
}

// Solvent accessibility: exposure-bin distribution of each type against
// that of all non-glycine residues.
void derive_sas(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  std::array<double, 21> pk{};
  double all = 0.0;
  for (int ty = 1; ty <= 20; ++ty)
    for (int k = 1; k <= 20; ++k) {
      pk[k] += c.sas(ty, k);
      all += c.sas(ty, k);
    }
  for (int k = 1; k <= 20; ++k) pk[k] = all > 0 ? pk[k] / all : 0.0;
  for (int ty = 1; ty <= 20; ++ty) {
    double nrow = 0.0;
    for (int k = 1; k <= 20; ++k) nrow += c.sas(ty, k);
    for (int k = 1; k <= 20; ++k)
      t.sas(ty, k) = scaled(ratio_energy(c.sas(ty, k), nrow * pk[k], o), o, Term::sas);
  }
}

// Hydrogen bonds: probability that a candidate pair (N-O close enough to
// bond) at a given N-C distance bonds with a given C=O..N angle, against
// the share of that angle bin in uniformly random directions.
void derive_hbond(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  constexpr double deg = 3.141592653589793 / 180.0;
  double cand_all = 0.0;
  std::array<double, 19> bonds_by_angle{};
  for (int b = 1; b <= 15; ++b) {
    cand_all += c.hbond_candidates(b);
    for (int a = 1; a <= 18; ++a) {
      bonds_by_angle[a] += c.hbond(b, a);
    }
  }
  for (int b = 1; b <= 15; ++b)
    for (int a = 1; a <= 18; ++a) {
      const double lo = 5.0 * (a - 1), hi = a == 18 ? 90.0 : 5.0 * a;
      const double uniform = (std::cos(lo * deg) - std::cos(hi * deg)) / 2.0;
      // Pooled over distance bins, with one pseudo-bond spread evenly so
      // that an angle bin never seen still has a finite energy.
      const double pooled = (bonds_by_angle[a] + 1.0 / 18.0) / (cand_all + 1.0);
      const double p = (c.hbond(b, a) + o.prior_weight * pooled) / (c.hbond_candidates(b) + o.prior_weight);
      t.hbond(b, a) = scaled(clamp_energy(-std::log(p / uniform), o), o, Term::hbond);
    }
}

// Short range: the conformation distribution of each (type, letter)
// against the conformation distribution of all residues, whatever their
// type and letter (a uniform reference would reward helix content as
// such). Smoothed in three levels: all residues (mixed with uniform) ->
// one letter -> one type and letter.
void derive_short_range(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  constexpr double cells = 24.0 * 6.0 * 24.0;
  const double uniform = 1.0 / cells;
  Table<3> all_cells{{24, 6, 24}};
  double n_all = 0.0;
  for (int s = 0; s < 3; ++s)
    for (int ty = 1; ty <= 20; ++ty)
      for (int p = 1; p <= 24; ++p)
        for (int a = 1; a <= 6; ++a)
          for (int q = 1; q <= 24; ++q) {
            all_cells(p, a, q) += short_range_table(c, s)(ty, p, a, q);
            n_all += short_range_table(c, s)(ty, p, a, q);
          }
  std::array<Table<4>*, 3> out{&t.short_range_helix, &t.short_range_strand, &t.short_range_loop};
  for (int s = 0; s < 3; ++s) {
    Table<3> letter_cells{{24, 6, 24}};
    double n_letter = 0.0;
    for (int ty = 1; ty <= 20; ++ty)
      for (int p = 1; p <= 24; ++p)
        for (int a = 1; a <= 6; ++a)
          for (int q = 1; q <= 24; ++q) {
            letter_cells(p, a, q) += short_range_table(c, s)(ty, p, a, q);
            n_letter += short_range_table(c, s)(ty, p, a, q);
          }
    for (int ty = 1; ty <= 20; ++ty) {
      double n_type = 0.0;
      for (int p = 1; p <= 24; ++p)
        for (int a = 1; a <= 6; ++a)
          for (int q = 1; q <= 24; ++q) n_type += short_range_table(c, s)(ty, p, a, q);
      for (int p = 1; p <= 24; ++p)
        for (int a = 1; a <= 6; ++a)
          for (int q = 1; q <= 24; ++q) {
            const double p_all = (all_cells(p, a, q) + o.prior_weight * uniform) / (n_all + o.prior_weight);
            const double p_letter =
                (letter_cells(p, a, q) + o.prior_weight * p_all) / (n_letter + o.prior_weight);
            const double p_type =
                (short_range_table(c, s)(ty, p, a, q) + o.prior_weight * p_letter) / (n_type + o.prior_weight);
            (*out[s])(ty, p, a, q) =
                scaled(clamp_energy(-std::log(p_type / p_all), o), o, Term::short_range);
          }
    }
  }
}

// Three-body: triples against the product of residue fractions.
void derive_three_body(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  const auto f = fractions(c.three_body_composition);
  double n = 0.0;
  for (int a = 1; a <= 20; ++a)
    for (int b = a; b <= 20; ++b)
      for (int d = b; d <= 20; ++d) n += c.three_body(a, b, d);
  const std::size_t cells = c.three_body.cells.size();
  std::vector<double> observed(cells, 0.0), expected(cells, 0.0);
  std::vector<int> coarse(cells, -1);
  for (int a = 1; a <= 20; ++a)
    for (int b = a; b <= 20; ++b)
      for (int d = b; d <= 20; ++d) {
        const double mult = (a == b && b == d) ? 1.0 : (a == b || b == d) ? 3.0 : 6.0;
        const std::size_t cell = c.three_body.offset(a, b, d);
        observed[cell] = c.three_body(a, b, d);
        expected[cell] = n * f[a] * f[b] * f[d] * mult;
        std::array<int, 3> k{coarse_class(a), coarse_class(b), coarse_class(d)};
        std::sort(k.begin(), k.end());
        coarse[cell] = 16 * k[0] + 4 * k[1] + k[2];
      }
  const std::vector<double> e = smoothed_ratio_energies(observed, expected, coarse, 64, o);
  for (int a = 1; a <= 20; ++a)
    for (int b = a; b <= 20; ++b)
      for (int d = b; d <= 20; ++d)
        t.three_body(a, b, d) = scaled(e[c.three_body.offset(a, b, d)], o, Term::three_body);
}

// Triplets: pairs in each contact state and secondary-structure pairing
// against the product of the triplet-index fractions within each class.
void derive_triplet(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  auto cls = [](int p) { return (p - 1) % 3 + 1; };
  std::array<double, 4> class_total{};
  for (int p = 1; p <= 192; ++p) class_total[cls(p)] += c.tri_composition(p);
  auto g = [&](int p) {
    const double tot = class_total[cls(p)];
    return tot > 0 ? c.tri_composition(p) / tot : 0.0;
  };
  // Pair totals by contact state and class combination (1-1, 2-2, 1-2).
  auto combo = [&](int p, int q) {
    const int a = cls(p), b = cls(q);
    if (a == 3 || b == 3) return -1;
    return a == b ? a - 1 : 2;
  };
  std::array<std::array<double, 3>, 3> n_combo{};
  for (int k = 1; k <= 2; ++k)
    for (int p = 1; p <= 192; ++p)
      for (int q = 1; q <= p; ++q) {
        const int cb = combo(p, q);
        if (cb >= 0) n_combo[k][cb] += c.tri(p, q, k);
      }
  for (int k = 1; k <= 2; ++k)
    for (int p = 1; p <= 192; ++p)
      for (int q = 1; q <= 192; ++q) {
        const int cb = combo(p, q);
        if (q > p || cb < 0) {
          t.triplet(p, q, k) = 0.0;
          continue;
        }
        const double mult = (cls(p) == cls(q) && p != q) ? 2.0 : 1.0;
        const double expected = n_combo[k][cb] * g(p) * g(q) * mult;
        t.triplet(p, q, k) = scaled(ratio_energy(c.tri(p, q, k), expected, o), o, Term::triplet);
      }
}

// Packing: every table against the composition of the residues that can
// take part (helix residues, strand residues, or one of each).
void derive_packing(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  const auto fh = fractions(c.helix_composition);
  const auto fs = fractions(c.strand_composition);
  pair_table(c.helix_i3, fh, fh, false, o, t.helix_i3);
  pair_table(c.helix_i4, fh, fh, false, o, t.helix_i4);
  pair_table(c.strand_i2, fs, fs, false, o, t.strand_i2);
  pair_table(c.antiparallel_bonded, fs, fs, false, o, t.antiparallel_bonded);
  pair_table(c.antiparallel_facing, fs, fs, false, o, t.antiparallel_facing);
  pair_table(c.antiparallel_bonded_step, fs, fs, false, o, t.antiparallel_bonded_step);
  pair_table(c.antiparallel_facing_step, fs, fs, false, o, t.antiparallel_facing_step);
  pair_table(c.parallel, fs, fs, false, o, t.parallel);
  pair_table(c.parallel_step_forward, fs, fs, false, o, t.parallel_step_forward);
  pair_table(c.parallel_step_backward, fs, fs, false, o, t.parallel_step_backward);
  pair_table(c.helix_helix, fh, fh, true, o, t.helix_helix);
  pair_table(c.helix_strand, fh, fs, false, o, t.helix_strand);
  pair_table(c.strand_strand, fs, fs, true, o, t.strand_strand);
}

void derive_against_marginals(const std::vector<double>& counts, const int* dims, std::size_t rank,
                              double scale, const DerivationOptions& o, std::vector<double>& energies) {
  // Each axis's share of all counts, by index (storage: first axis fastest).
  double all = 0.0;
  for (const double v : counts) all += v;
  std::vector<std::vector<double>> share(rank);
  for (std::size_t r = 0; r < rank; ++r) share[r].assign(static_cast<std::size_t>(dims[r]), 0.0);
  const auto each_cell = [&](auto&& f) {
    std::vector<std::size_t> ix(rank, 0);
    for (std::size_t off = 0; off < counts.size(); ++off) {
      f(off, ix);
      for (std::size_t r = 0; r < rank && ++ix[r] == static_cast<std::size_t>(dims[r]); ++r) ix[r] = 0;
    }
  };
  each_cell([&](std::size_t off, const std::vector<std::size_t>& ix) {
    for (std::size_t r = 0; r < rank; ++r) share[r][ix[r]] += counts[off];
  });
  energies.assign(counts.size(), 0.0);
  each_cell([&](std::size_t off, const std::vector<std::size_t>& ix) {
    double expected = all;
    if (rank == 1) {
      expected = all / static_cast<double>(counts.size());
    } else {
      for (std::size_t r = 0; r < rank; ++r) expected *= all > 0 ? share[r][ix[r]] / all : 0.0;
    }
    energies[off] = ratio_energy(counts[off], expected, o) * scale;
  });
}

void derive_energies(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  for (const TermTraining& term : term_training) term.derive(c, o, t);
}

namespace {
void round_cells(std::vector<double>& cells, int decimals) {
  const double scale = std::pow(10.0, decimals);
  for (double& v : cells) {
    v = std::round(v * scale) / scale;
    if (v == 0.0) v = 0.0;  // no negative zero
  }
}
}  // namespace

void round_to_file_precision(EnergyTables& t) {
  for_each_carried_table([&](std::string_view, const TableMember& table, int decimals) {
    round_cells(table_cells(t, table), decimals);
  });
}

}  // namespace cg
