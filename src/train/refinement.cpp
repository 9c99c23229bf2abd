/*
 * Refines energy-table cells by how well they rank natives above decoys. Every flat vector here
 * (values, weights, counts, frozen flags, sparse indices) follows the order of
 * for_each_fitted_table, so one index names the same cell throughout. A structure becomes
 * SparseCounts: its nonzero cell counts plus the fixed energy of terms outside the cells.
 * sparse_energy adds each count times weight·value to that constant. refine_values minimises, by
 * L-BFGS, the pairwise softplus loss of loss_and_gradient plus a quadratic pull toward the start
 * values, with per-set spreads fixed at the start. It then clamps the result to ±cap.
 */
#include "train/refinement.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "geometry/prepare.hpp"
#include "geometry/work_arrays.hpp"
#include "train/break_mask.hpp"
#include "train/chain.hpp"
#include "train/energy_derivation.hpp"
#include "train/term_training.hpp"

namespace cg {
namespace {

// log(1 + e^z). Above 30 this differs from z by less than 1e-13, and returning z keeps exp from
// overflowing.
double softplus(double z) { return z > 30 ? z : std::log1p(std::exp(z)); }
double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

std::vector<double> times(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
  return out;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Ranking loss of every set and, when `grad` is given, its gradient with
// respect to the cell values (added to grad).
double loss_and_gradient(const std::vector<RankingSet>& sets, const std::vector<double>& values,
                         const std::vector<double>& weights, const std::vector<double>& spread,
                         const RefineOptions& o, std::vector<double>* grad) {
  // Energies are linear in the values: cell c contributes count · weight[c] · value[c].
  const std::vector<double> wv = times(weights, values);
  double total = 0.0;
  std::vector<double> e, de;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const RankingSet& set = sets[s];
    const std::size_t nd = set.decoys.size();
    if (nd == 0) continue;
    // Index 0: the native; 1..nd: the decoys.
    e.assign(nd + 1, 0.0);
    de.assign(nd + 1, 0.0);
    // tm[0] = 1 treats the native as the best model of its set.
    std::vector<double> tm(nd + 1, 1.0);
    e[0] = sparse_energy(set.native, wv);
    for (std::size_t d = 0; d < nd; ++d) {
      e[d + 1] = sparse_energy(set.decoys[d], wv);
      tm[d + 1] = set.tm[d];
    }
    // Native pairs (every decoy above the native, weight 1 each, or the
    // decoy's TM-score to a power, so that the models closest to the native
    // count most) and decoy
    // pairs (weight: TM-score difference to a power) are averaged apart and
    // mixed by native_share, so that the many decoy pairs do not drown the
    // native's own place.
    double loss[2] = {0.0, 0.0}, wsum[2] = {0.0, 0.0};
    // Pass 0 sums each group's loss and weight. Pass 1 needs those finished sums, because each
    // pair's gradient is divided by its group's total weight.
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 0; i <= nd; ++i)
        for (std::size_t j = 1; j <= nd; ++j) {
          const double gap = tm[i] - tm[j];
          const int group = i == 0 ? 0 : 1;
          // A pair counts only when i is strictly better than j. The min_tm_gap filter applies to
          // decoy pairs alone, so every decoy below TM 1 forms a native pair.
          if (j == i || gap <= 0.0 || (group == 1 && gap < o.min_tm_gap)) continue;
          // For example, with gap_power 2 a decoy pair at TM 0.8 and 0.5 weighs 0.3² = 0.09.
          const double w = group == 1                  ? std::pow(gap, o.gap_power)
                           : o.native_tm_power > 0.0 ? std::pow(tm[j], o.native_tm_power)
                                                     : 1.0;
          // Dividing by the set's spread makes z unitless, so sets of different energy scales
          // count alike; z grows as the better model's energy rises.
          const double z = (e[i] - e[j]) / spread[s] + o.margin;
          if (pass == 0) {
            loss[group] += w * softplus(z);
            wsum[group] += w;
            continue;
          }
          const double share = group == 0 ? o.native_share : 1.0 - o.native_share;
          // This is the derivative of share · w · softplus(z) / wsum with respect to e[i]. e[j]
          // gets the opposite sign, since z falls as e[j] rises.
          const double g = share * w * logistic(z) / spread[s] / wsum[group];
          de[i] += g;
          de[j] -= g;
        }
    double set_loss = 0.0;
    if (wsum[0] > 0) set_loss += o.native_share * loss[0] / wsum[0];
    if (wsum[1] > 0) set_loss += (1.0 - o.native_share) * loss[1] / wsum[1];
    total += set_loss;
    if (!grad) continue;
    const double scale = 1.0 / static_cast<double>(sets.size());
    auto add = [&](const SparseCounts& sc, double d) {
      if (d == 0.0) return;
      // Chain rule through wv: ∂e/∂value[c] = count · weight[c].
      for (std::size_t k = 0; k < sc.cell.size(); ++k)
        (*grad)[sc.cell[k]] += d * scale * weights[sc.cell[k]] * sc.count[k];
    };
    add(set.native, de[0]);
    for (std::size_t d = 0; d < nd; ++d) add(set.decoys[d], de[d + 1]);
  }
  return sets.empty() ? 0.0 : total / static_cast<double>(sets.size());
}

}  // namespace

// Only the sizes of default tables matter here; their contents are not read.
int fitted_cell_count() {
  FeatureCounts c;
  EnergyTables t;
  int n = 0;
  for_each_fitted_table(c, t, [&](auto& cc, auto&, Term) { n += static_cast<int>(cc.size()); });
  return n;
}

std::vector<double> fitted_values(const EnergyTables& tables) {
  std::vector<double> out;
  FeatureCounts c;
  for_each_fitted_table(c, tables, [&](auto&, auto& tc, Term) { out.insert(out.end(), tc.begin(), tc.end()); });
  return out;
}

void set_fitted_values(const std::vector<double>& values, EnergyTables& tables) {
  FeatureCounts c;
  std::size_t at = 0;
  for_each_fitted_table(c, tables, [&](auto&, auto& tc, Term) {
    // Reads values in the same order fitted_values writes them; values needs at least
    // fitted_cell_count entries.
    for (double& v : tc) v = values[at++];
  });
}

std::vector<double> fitted_weights(const Weights& weights) {
  std::vector<double> out;
  FeatureCounts c;
  EnergyTables t;
  // Each cell repeats its term's weight, so weights[c] · values[c] is the weighted cell value.
  for_each_fitted_table(c, t, [&](auto& cc, auto&, Term f) { out.insert(out.end(), cc.size(), weights[f]); });
  return out;
}

std::vector<double> flat_counts(const FeatureCounts& counts) {
  std::vector<double> out;
  EnergyTables t;
  for_each_fitted_table(counts, t, [&](auto& cc, auto&, Term) { out.insert(out.end(), cc.begin(), cc.end()); });
  return out;
}

SparseCounts sparse_counts(const FeatureCounts& counts, const Weights& weights) {
  SparseCounts s;
  EnergyTables t;
  std::uint32_t at = 0;
  for_each_fitted_table(counts, t, [&](auto& cc, auto&, Term) {
    for (std::size_t i = 0; i < cc.size(); ++i, ++at)
      if (cc[i] != 0.0) {
        s.cell.push_back(at);
        s.count.push_back(static_cast<float>(cc[i]));
      }
  });
  // The weighted energy outside the cells, the first term's part starting
  // the sum.
  bool any = false;
  for (const TermTraining& term : term_training)
    if (term.fixed_energy) {
      const double part = term.fixed_energy(counts, weights[term.id]);
      s.constant = any ? s.constant + part : part;
      any = true;
    }
  return s;
}

SparseCounts structure_counts(const std::vector<int>& type, const std::vector<Vec3>& ca, const EnergyTables& tables,
                              const Weights& weights) {
  const int n = static_cast<int>(type.size());
  FeatureCounts counts;
  // With fewer than three residues the counts stay empty and the result has no cell entries.
  if (n >= 3) {
    Structure residues = trace_residues(type, ca);
    WorkArrays work(n);
    Diagnostics ignored;
    prepare_structure(residues, work, tables, PrepNeeds::all(), ignored);
    BreakMask whole;  // no break: every feature counts, as in scoring
    whole.n = n;
    whole.broken_before.assign(n + 2, 0);
    count_features(residues, work, tables, whole, counts);
  }
  return sparse_counts(counts, weights);
}

double sparse_energy(const SparseCounts& s, const std::vector<double>& wv) {
  double e = s.constant;
  for (std::size_t k = 0; k < s.cell.size(); ++k) e += static_cast<double>(s.count[k]) * wv[s.cell[k]];
  return e;
}

double ranking_loss(const std::vector<RankingSet>& sets, const std::vector<double>& values,
                    const std::vector<double>& weights, const std::vector<double>& spread,
                    const RefineOptions& options) {
  return loss_and_gradient(sets, values, weights, spread, options, nullptr);
}

std::vector<double> set_spreads(const std::vector<RankingSet>& sets, const std::vector<double>& values,
                                const std::vector<double>& weights) {
  const std::vector<double> wv = times(weights, values);
  std::vector<double> out;
  for (const RankingSet& set : sets) {
    double mean = 0.0, sd = 0.0;
    for (const auto& d : set.decoys) mean += sparse_energy(d, wv);
    // An empty set divides by 1 and ends at the 1e-3 floor. The floor also keeps z finite when all
    // decoys share one energy.
    const double nd = static_cast<double>(std::max<std::size_t>(1, set.decoys.size()));
    mean /= nd;
    for (const auto& d : set.decoys) sd += (sparse_energy(d, wv) - mean) * (sparse_energy(d, wv) - mean);
    out.push_back(std::max(std::sqrt(sd / nd), 1e-3));
  }
  return out;
}

std::vector<double> refine_values(const std::vector<RankingSet>& sets, const std::vector<double>& start,
                                  const std::vector<double>& weights, const std::vector<double>& cell_counts,
                                  const RefineOptions& o, std::ostream& progress) {
  const std::size_t n = start.size();
  // Spreads are taken once at the start values and kept fixed, so the loss's scale does not shift
  // as values change.
  const std::vector<double> spread = set_spreads(sets, start, weights);
  std::vector<double> hold(n);
  // Rarely counted cells are held closer to their start. With lambda 0.01 and rare_count 10, an
  // uncounted cell gets 0.11 and a cell counted 99 times gets 0.011.
  for (std::size_t c = 0; c < n; ++c) hold[c] = o.lambda * (1.0 + o.rare_count / (cell_counts[c] + 1.0));
  // Cells of frozen families get no gradient, so they never leave the start.
  std::vector<char> frozen;
  {
    FeatureCounts fc;
    EnergyTables t;
    for_each_fitted_table(fc, t, [&](auto& cc, auto&, Term f) {
      // Frozen flags are laid out in the same cell order, through term_index of each table's term.
      frozen.insert(frozen.end(), cc.size(), o.frozen[term_index(f)] ? 1 : 0);
    });
  }
  const bool any_frozen = std::find(frozen.begin(), frozen.end(), 1) != frozen.end();
  auto evaluate = [&](const std::vector<double>& x, std::vector<double>& g) {
    g.assign(n, 0.0);
    double f = loss_and_gradient(sets, x, weights, spread, o, &g);
    for (std::size_t c = 0; c < n; ++c) {
      const double d = x[c] - start[c];
      f += hold[c] * d * d;
      g[c] += 2.0 * hold[c] * d;
    }
    if (any_frozen)
      for (std::size_t c = 0; c < n; ++c)
        if (frozen[c]) g[c] = 0.0;
    return f;
  };
  // L-BFGS, six pairs of history, Armijo backtracking.
  constexpr std::size_t history = 6;
  std::deque<std::vector<double>> s_hist, y_hist;
  std::vector<double> x = start, g, xn, gn, d(n);
  double f = evaluate(x, g);
  progress << "refinement: start loss " << f << " over " << sets.size() << " sets\n";
  for (int it = 0; it < o.iterations; ++it) {
    // Two-loop recursion.
    std::vector<double> q = g;
    std::vector<double> alpha(s_hist.size());
    for (std::size_t k = s_hist.size(); k-- > 0;) {
      alpha[k] = dot(s_hist[k], q) / dot(y_hist[k], s_hist[k]);
      for (std::size_t c = 0; c < n; ++c) q[c] -= alpha[k] * y_hist[k][c];
    }
    double gamma;
    if (s_hist.empty()) {
      double gmax = 0.0;
      for (double v : g) gmax = std::max(gmax, std::abs(v));
      gamma = gmax > 0 ? 0.1 / gmax : 1.0;  // first step moves no cell by more than 0.1
    } else {
      // Scales the initial inverse Hessian by s·y / y·y of the newest pair.
      gamma = dot(s_hist.back(), y_hist.back()) / dot(y_hist.back(), y_hist.back());
    }
    for (std::size_t c = 0; c < n; ++c) q[c] *= gamma;
    for (std::size_t k = 0; k < s_hist.size(); ++k) {
      const double beta = dot(y_hist[k], q) / dot(y_hist[k], s_hist[k]);
      for (std::size_t c = 0; c < n; ++c) q[c] += (alpha[k] - beta) * s_hist[k][c];
    }
    for (std::size_t c = 0; c < n; ++c) d[c] = -q[c];
    double slope = dot(g, d);
    // Stops when d is not a descent direction; the negated test also stops on a NaN slope.
    if (!(slope < 0.0)) break;
    double step = 1.0, fn = f;
    bool accepted = false;
    // Armijo test with c = 1e-4, halving up to 30 times, so the smallest trial step is 2^-29.
    for (int ls = 0; ls < 30; ++ls) {
      xn = x;
      for (std::size_t c = 0; c < n; ++c) xn[c] += step * d[c];
      fn = evaluate(xn, gn);
      if (fn <= f + 1e-4 * step * slope) {
        accepted = true;
        break;
      }
      step *= 0.5;
    }
    if (!accepted) break;
    std::vector<double> s(n), y(n);
    for (std::size_t c = 0; c < n; ++c) {
      s[c] = xn[c] - x[c];
      y[c] = gn[c] - g[c];
    }
    // Pairs failing s·y > 1e-12 are not stored, which keeps the approximation positive definite,
    // but the step is still taken. Only the latest six pairs are kept.
    if (dot(s, y) > 1e-12) {
      s_hist.push_back(std::move(s));
      y_hist.push_back(std::move(y));
      if (s_hist.size() > history) {
        s_hist.pop_front();
        y_hist.pop_front();
      }
    }
    x.swap(xn);
    g.swap(gn);
    f = fn;
    if ((it + 1) % 10 == 0) progress << "refinement: iteration " << it + 1 << " loss " << f << "\n";
  }
  // Clamping follows the search, so the printed end loss is for the unclamped values. The ranking
  // loss is computed on the clamped values, without the pull term.
  for (double& v : x) v = std::clamp(v, -o.cap, o.cap);
  progress << "refinement: end loss " << f << ", ranking loss " << ranking_loss(sets, x, weights, spread, o)
           << "\n";
  return x;
}

}  // namespace cg
