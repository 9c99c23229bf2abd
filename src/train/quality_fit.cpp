/*
 * Turns scored models of known TM-score into a fitted quality model and reports how well it
 * predicts. quality_samples scores each native, its generated decoys and its relaxed models
 * through score_model. Worker threads draw chain indices from a shared counter and write only
 * their own chain's slot, so the joined result keeps chain order. fit_quality_model then runs
 * weighted ridge fits (ridge_fit over solve) in a fixed order: global weights, a cubic calibration
 * of their linear score, optional boosted trees, then the local model, which reads the finished
 * global prediction. Last come line fits of native energy against length. write_quality_samples
 * and report_quality only read a finished model.
 */
#include "train/quality_fit.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <thread>

#include "core/errors.hpp"
#include "energy/ca_energy.hpp"
#include "geometry/diagnostics.hpp"
#include "geometry/work_arrays.hpp"
#include "train/structural_alignment.hpp"
#include "train/validation.hpp"

namespace cg {
namespace {

// Keeps the text after the last '/', or all of it when there is none, since npos + 1 wraps to 0.
// It then drops a trailing ".pdb" only when something comes before it: "dir/1abc.pdb" gives
// "1abc", while ".pdb" stays as it is. The result is the key looked up in the relaxed sets.
std::string base_name(const std::string& path) {
  std::string s = path.substr(path.find_last_of('/') + 1);
  if (s.size() > 4 && s.compare(s.size() - 4, 4, ".pdb") == 0) s.resize(s.size() - 4);
  return s;
}

// A coordinate counts as absent when its first component equals the missing marker; the other two
// components are not read.
bool present(const Vec3& a) { return a[0] != missing; }

// Scores one model and fills its sample: energies, global features, and
// with a native trace the per-residue truth (score of the C-alpha
// deviation after the TM-score superposition) at every stride-th residue.
QualitySample score_model(const std::vector<int>& type, const std::vector<Vec3>& ca, const std::vector<Vec3>& native,
                          const EnergyTables& tables, int stride, WorkArrays& work) {
  QualitySample s;
  Structure residues = trace_residues(type, ca);
  const Weights weights;
  TermEnergies terms;
  Diagnostics ignored;
  ResidueShares shares;
  shares.reset(residues.size());
  // Energy under default weights. The per-residue shares filled here feed local_features below, so
  // this call must come first; diagnostics are discarded.
  s.total = ca_energy(residues, tables, weights, terms, ignored, work, &shares);
  s.n = residues.size();
  s.global = global_features(residues, terms, &work);
  // Superposition on the residues the native has.
  std::vector<Vec3> fixed, mobile;
  // Only residues present in both the model and the native enter the superposition. native is
  // indexed by the model's positions, so it needs at least as many entries as ca.
  for (std::size_t i = 0; i < ca.size(); ++i)
    if (present(native[i]) && present(ca[i])) {
      fixed.push_back(native[i]);
      mobile.push_back(ca[i]);
    }
  RigidMotion motion;
  // Normalised by the full native length, missing residues included; only the rigid motion is used
  // here, not the returned score.
  paired_tm_score(fixed, mobile, static_cast<int>(native.size()), &motion);
  const auto local = local_features(residues, shares, {}, QualityModel{}.local_half_window, 0.0, &work);
  // Residues missing in either trace are skipped, so local and local_truth grow together and stay
  // index-aligned; with stride 3 the candidates are residues 0, 3, 6 and so on.
  for (int i = 0; i < s.n; i += stride) {
    if (!present(native[static_cast<std::size_t>(i)]) || !present(ca[static_cast<std::size_t>(i)])) continue;
    const Vec3 moved = motion.apply(ca[static_cast<std::size_t>(i)]);
    double d2 = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double d = moved[c] - native[static_cast<std::size_t>(i)][c];
      d2 += d * d;
    }
    s.local.push_back(local[static_cast<std::size_t>(i)]);
    // Truth is 1 at zero deviation, 0.5 when the deviation equals local_d0, and falls toward 0
    // beyond that.
    s.local_truth.push_back(1.0 / (1.0 + d2 / (local_d0 * local_d0)));
  }
  return s;
}

// Solves a x = b (dense, symmetric positive definite after the ridge) by
// Gaussian elimination with partial pivoting, in fixed order.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  // The matrix and vector are copies, so the caller's normal equations stay intact. Only an
  // exactly zero pivot throws; a tiny one is divided through.
  const std::size_t n = b.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
    // Swapping whole rows moves the largest remaining magnitude in column k to the pivot, which
    // keeps every multiplier f at most 1 in size.
    std::swap(a[k], a[p]);
    std::swap(b[k], b[p]);
    if (a[k][k] == 0.0) throw InputError("quality fit: singular system (too few samples?)");
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = a[i][k] / a[k][k];
      for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  // Back substitution from the last row up; the k-- > 0 test stops after row 0 without the
  // unsigned counter wrapping.
  for (std::size_t k = n; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < n; ++j) s -= a[k][j] * x[j];
    x[k] = s / a[k][k];
  }
  return x;
}

// Weighted ridge regression of y on the rows of x; features standardised
// (weighted mean and SD) for the penalty, which `ridge` scales relative to
// the total weight; the intercept is not penalised. Returns the intercept
// then the weights on the original scale.
template <std::size_t K>
std::vector<double> ridge_fit(const std::vector<std::array<double, K>>& x, const std::vector<double>& y,
                              const std::vector<double>& w, double ridge) {
  // Empty input leaves wsum at 0, the normal matrix stays all zero, and solve throws on its first
  // pivot.
  double wsum = 0.0;
  std::array<double, K> mean{}, sd{};
  for (std::size_t i = 0; i < x.size(); ++i) {
    wsum += w[i];
    for (std::size_t k = 0; k < K; ++k) mean[k] += w[i] * x[i][k];
  }
  for (std::size_t k = 0; k < K; ++k) mean[k] /= wsum;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t k = 0; k < K; ++k) sd[k] += w[i] * (x[i][k] - mean[k]) * (x[i][k] - mean[k]);
  // Weighted population SD. A constant or NaN column gets 1 so the division below stays finite;
  // its standardised values are then all 0, and only a positive ridge keeps the system solvable.
  for (std::size_t k = 0; k < K; ++k) {
    sd[k] = std::sqrt(sd[k] / wsum);
    if (!(sd[k] > 0.0)) sd[k] = 1.0;
  }
  const std::size_t m = K + 1;
  std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
  std::vector<double> b(m, 0.0);
  std::array<double, K + 1> z{};
  // Accumulates the weighted normal equations ZᵀWZ β = ZᵀWy. z[0] = 1 carries the intercept and
  // the other entries are the standardised features.
  for (std::size_t i = 0; i < x.size(); ++i) {
    z[0] = 1.0;
    for (std::size_t k = 0; k < K; ++k) z[k + 1] = (x[i][k] - mean[k]) / sd[k];
    for (std::size_t r = 0; r < m; ++r) {
      b[r] += w[i] * z[r] * y[i];
      for (std::size_t c = 0; c < m; ++c) a[r][c] += w[i] * z[r] * z[c];
    }
  }
  // Starting at r = 1 leaves the intercept unpenalised. Scaling by wsum makes ridge a penalty per
  // unit of weight, so doubling every weight leaves the solution unchanged.
  for (std::size_t r = 1; r < m; ++r) a[r][r] += ridge * wsum;
  const std::vector<double> beta = solve(a, b);
  std::vector<double> out(m);
  // Undoes the standardisation: b0 + Σ βk (x − mean)/sd equals (b0 − Σ βk mean/sd) + Σ (βk/sd) x.
  // For example, β1 = 2 with mean 5 and sd 2 gives weight 1 and subtracts 5 from the intercept.
  out[0] = beta[0];
  for (std::size_t k = 0; k < K; ++k) {
    out[k + 1] = beta[k + 1] / sd[k];
    out[0] -= beta[k + 1] * mean[k] / sd[k];
  }
  return out;
}

// Ordinary least squares of y on a + b x.
std::pair<double, double> line_fit(const std::vector<double>& x, const std::vector<double>& y) {
  // Unweighted. Points (1,2) and (3,6) give means 2 and 4, sxy = 4 and sxx = 2, so slope 2 and
  // intercept 0; empty input makes both means NaN.
  double mx = 0.0, my = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= static_cast<double>(x.size());
  my /= static_cast<double>(x.size());
  double sxy = 0.0, sxx = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
  }
  // When all x are equal the slope is 0 and the intercept is the mean of y.
  const double b = sxx > 0.0 ? sxy / sxx : 0.0;
  return {my - b * mx, b};
}

double mean_of(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return v.empty() ? 0.0 : s / static_cast<double>(v.size());
}

double sd_of(const std::vector<double>& v) {
  const double m = mean_of(v);
  double s = 0.0;
  for (double x : v) s += (x - m) * (x - m);
  // Sample SD with n − 1 in the denominator, and 0 below two values; report_quality relies on that
  // 0 to skip models whose truth is constant.
  return v.size() < 2 ? 0.0 : std::sqrt(s / static_cast<double>(v.size() - 1));
}

}  // namespace

DecoyOptions quality_decoy_options() {
  DecoyOptions o;
  o.threadings = 4;
  o.perturb_targets = {1.0, 2.0, 3.0, 4.0, 6.0, 8.0};
  o.per_target = 1;
  o.shuffles = 0;
  o.near_natives = 6;
  return o;
}

double quality_kind_weight(const std::string& kind) {
  // Any kind not listed here gets 2.0, the same weight as natives.
  if (kind == "threading" || kind == "perturbed") return 0.5;
  if (kind == "native") return 2.0;
  if (kind == "template" || kind == "near-native") return 1.0;
  return 2.0;  // relaxed models, the most realistic
}

std::vector<QualitySample> quality_samples(const std::vector<Chain>& chains, const std::vector<Chain>& pool,
                                           const RelaxedSets& relaxed, const EnergyTables& tables,
                                           const QualityDataOptions& options, std::ostream& log) {
  // A relaxed trace must be of its chain (checked here: the workers below
  // cannot throw).
  for (const Chain& native : chains) {
    const auto set = relaxed.find(base_name(native.name));
    if (set == relaxed.end()) continue;
    for (const RelaxedStructure& m : set->second)
      if (m.ca.size() != native.ca.size())
        throw InputError("relaxed decoys of " + set->first + ": traces of " + std::to_string(m.ca.size()) +
                         " residues, the chain has " + std::to_string(native.ca.size()));
  }
  // One output slot per chain, written only by the worker that drew that index. No lock is needed,
  // and the final order is chain order whatever the thread timing.
  std::vector<std::vector<QualitySample>> per_chain(chains.size());
  DecoyOptions decoy_options = options.decoys;
  decoy_options.shuffles = 0;  // a shuffled sequence on the native trace has no meaningful TM-score
  // fetch_add hands each chain index to exactly one worker; indices at or past the chain count end
  // that worker.
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  const auto work = [&]() {
    // Each worker owns its scratch arrays and reuses them for every model it scores.
    WorkArrays arrays;
    for (;;) {
      const std::size_t c = next.fetch_add(1);
      if (c >= chains.size()) return;
      const Chain& native = chains[c];
      std::vector<QualitySample>& out = per_chain[c];
      // The native is scored with itself as reference and is given TM-score 1.
      QualitySample s = score_model(native.type, native.ca, native.ca, tables, options.residue_stride, arrays);
      s.native = native.name;
      s.kind = "native";
      s.tm = 1.0;
      out.push_back(std::move(s));
      // The seed depends only on the chain index, so a chain's decoys are the same whichever
      // thread scores it and however many threads run.
      for (const Decoy& d : make_decoys(native, pool, decoy_options, options.seed + c)) {
        QualitySample ds = score_model(d.type, d.ca, native.ca, tables, options.residue_stride, arrays);
        ds.native = native.name;
        ds.kind = to_string(d.kind);
        ds.tm = d.tm;
        out.push_back(std::move(ds));
      }
      const auto set = relaxed.find(base_name(native.name));
      // A chain without a relaxed set iterates over an empty vector.
      for (const RelaxedStructure& m : set == relaxed.end() ? std::vector<RelaxedStructure>{} : set->second) {
        if (m.kind == "native") continue;  // the chain's own trace
        QualitySample rs = score_model(native.type, m.ca, native.ca, tables, options.residue_stride, arrays);
        rs.native = native.name;
        rs.kind = m.kind;
        rs.tm = m.tm;
        out.push_back(std::move(rs));
      }
      done.fetch_add(1);
    }
  };
  {
    // The calling thread works too, so threads ≤ 1 starts no helper. The jthreads join when this
    // block ends, before per_chain is read.
    std::vector<std::jthread> helpers;
    for (int t = 1; t < options.threads; ++t) helpers.emplace_back(work);
    work();
  }
  std::vector<QualitySample> all;
  for (auto& v : per_chain)
    for (auto& s : v) all.push_back(std::move(s));
  log << "quality data: " << chains.size() << " natives, " << all.size() << " models\n";
  return all;
}

// Uses the same energy call as score_model with default weights but no shares. Non-finite totals
// are dropped, so the result can be shorter than chains.
std::vector<std::pair<int, double>> native_energies(const std::vector<Chain>& chains, const EnergyTables& tables) {
  std::vector<std::pair<int, double>> out;
  WorkArrays work;
  const Weights weights;
  for (const Chain& c : chains) {
    Structure residues = trace_residues(c.type, c.ca);
    TermEnergies terms;
    Diagnostics ignored;
    const double e = ca_energy(residues, tables, weights, terms, ignored, work);
    if (std::isfinite(e)) out.emplace_back(c.size(), e);
  }
  return out;
}

QualityModel fit_quality_model(const std::vector<QualitySample>& samples,
                               const std::vector<std::pair<int, double>>& natives, double ridge,
                               const BoostOptions& boost) {
  QualityModel model;
  // Global: TM-score on the global features.
  std::vector<std::array<double, n_global_features>> gx;
  std::vector<double> gy, gw;
  for (const QualitySample& s : samples) {
    gx.push_back(s.global);
    gy.push_back(s.tm);
    gw.push_back(quality_kind_weight(s.kind));
  }
  const std::vector<double> g = ridge_fit(gx, gy, gw, ridge);
  model.global_intercept = g[0];
  for (std::size_t k = 0; k < n_global_features; ++k) model.global_weights[k] = g[k + 1];
  // The calibration: TM-score on the linear score's first three powers,
  // by the same weights (no penalty).
  std::vector<std::array<double, 3>> powers;
  for (const QualitySample& s : samples) {
    // Must follow the global fit above, because linear_quality_score reads the weights just stored
    // in model.
    const double p = linear_quality_score(model, s.global);
    powers.push_back({p, p * p, p * p * p});
  }
  // No penalty here: if every sample has the same linear score, the power columns are constant and
  // solve throws.
  const std::vector<double> cal = ridge_fit(powers, gy, gw, 0.0);
  for (std::size_t k = 0; k < 4; ++k) model.calibration[k] = cal[k];
  // Trees: the TM-score again, from the same features and weights.
  if (boost.trees > 0) {
    std::vector<double> flat;
    flat.reserve(gx.size() * n_global_features);
    // Row-major flattening: feature k of sample i sits at i · n_global_features + k.
    for (const auto& row : gx) flat.insert(flat.end(), row.begin(), row.end());
    model.global_trees = fit_boosted_trees(flat, n_global_features, gy, gw, boost);
  }
  // Local: per-residue score on the window features and the global
  // prediction; each model weighs as its kind, shared among its residues.
  std::vector<std::array<double, n_local_features>> lx;
  std::vector<double> ly, lw;
  for (const QualitySample& s : samples) {
    if (s.local.empty()) continue;
    // Uses the model as fitted so far, calibration and trees included, so the local fit sees the
    // same global quality it receives at prediction time.
    const double q = predict_quality(model, s.global);
    // A model's kind weight is split over its residue samples. A kind-2.0 model with 200 samples
    // gives each 0.01, so long chains do not outweigh short ones.
    const double w = quality_kind_weight(s.kind) / static_cast<double>(s.local.size());
    for (std::size_t i = 0; i < s.local.size(); ++i) {
      auto f = s.local[i];
      // The last local feature is the global-quality slot that score_model leaves at 0; it is
      // filled here.
      f[n_local_features - 1] = q;
      lx.push_back(f);
      ly.push_back(s.local_truth[i]);
      lw.push_back(w);
    }
  }
  const std::vector<double> l = ridge_fit(lx, ly, lw, ridge);
  model.local_intercept = l[0];
  for (std::size_t k = 0; k < n_local_features; ++k) model.local_weights[k] = l[k + 1];
  // Natives: mean linear in n; the spread from the absolute residuals,
  // linear in sqrt(n), times sqrt(pi / 2) (mean absolute deviation to SD of
  // a normal distribution).
  std::vector<double> n, e;
  for (const auto& [len, total] : natives) {
    n.push_back(len);
    e.push_back(total);
  }
  const auto [a, b] = line_fit(n, e);
  std::vector<double> root, dev;
  int shortest = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < n.size(); ++i) {
    root.push_back(std::sqrt(n[i]));
    dev.push_back(std::abs(e[i] - (a + b * n[i])) * std::sqrt(std::acos(-1.0) / 2.0));
    shortest = std::min(shortest, static_cast<int>(n[i]));
  }
  const auto [c, d] = line_fit(root, dev);
  model.native_mean_intercept = a;
  model.native_mean_per_residue = b;
  model.native_sd_intercept = c;
  model.native_sd_per_sqrt_residue = d;
  // Below the shortest native the line is not trusted to stay positive.
  model.native_sd_floor = std::max(c + d * std::sqrt(static_cast<double>(shortest)), 0.1 * mean_of(dev));
  return model;
}

void write_quality_samples(const QualityModel& model, const std::vector<QualitySample>& samples, std::ostream& out) {
  // Header columns follow the values written per line: tm, n, total, each global feature, then the
  // model's prediction.
  out << "native\tkind\ttm\tn\ttotal";
  for (const auto name : global_feature_names()) out << '\t' << name;
  out << "\tquality\n";
  for (const QualitySample& s : samples) {
    std::string line = s.native + "\t" + s.kind;
    const auto add = [&line](double v) {
      char buf[32];
      // %.9g keeps nine significant digits; the integer n goes through the same double formatter.
      std::snprintf(buf, sizeof buf, "\t%.9g", v);
      line += buf;
    };
    add(s.tm);
    add(s.n);
    add(s.total);
    for (const double v : s.global) add(v);
    add(predict_quality(model, s.global));
    out << line << '\n';
  }
}

// Assumes x and y have equal length, and returns 0 when either side is constant.
double pearson(const std::vector<double>& x, const std::vector<double>& y) {
  const double mx = mean_of(x), my = mean_of(y);
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxx > 0.0 && syy > 0.0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

void report_quality(const QualityModel& model, const std::vector<QualitySample>& samples, std::ostream& out) {
  struct Group {
    std::vector<double> tm, q, epr, z;
  };
  std::map<std::string, Group> by_kind;
  Group all, decoys;
  std::vector<double> linear;  // the linear quality of every sample, beside the trees'
  std::vector<double> pooled_pred, pooled_truth, per_model_rho;
  for (const QualitySample& s : samples) {
    const double q = predict_quality(model, s.global);
    // Energy per residue; native_z reads the fitted native-energy curve.
    const double epr = s.total / s.n;
    const double z = native_z(model, s.total, s.n);
    linear.push_back(predict_linear_quality(model, s.global));
    // Each sample feeds the "all" group, its own kind's group (created on first use) and, unless
    // it is a native, the decoys group.
    for (Group* g : {&all, &by_kind[s.kind], s.kind == "native" ? nullptr : &decoys}) {
      if (!g) continue;
      g->tm.push_back(s.tm);
      g->q.push_back(q);
      g->epr.push_back(epr);
      g->z.push_back(z);
    }
    // Models with fewer than three residue samples still count in the global groups but are left
    // out of the per-residue figures.
    if (s.local.size() < 3) continue;
    std::vector<double> pred, truth;
    for (std::size_t i = 0; i < s.local.size(); ++i) {
      auto f = s.local[i];
      f[n_local_features - 1] = q;
      // Recomputes the local prediction as intercept plus weights times features, with the global
      // quality in the last slot, clamped to [0, 1].
      double v = model.local_intercept;
      for (std::size_t k = 0; k < n_local_features; ++k) v += model.local_weights[k] * f[k];
      v = std::clamp(v, 0.0, 1.0);
      pred.push_back(v);
      truth.push_back(s.local_truth[i]);
    }
    pooled_pred.insert(pooled_pred.end(), pred.begin(), pred.end());
    pooled_truth.insert(pooled_truth.end(), truth.begin(), truth.end());
    // Only decoys whose truth varies enter the per-model Spearman average, since a constant truth
    // has no ranking.
    if (s.kind != "native" && s.kind != "native_relaxed" && sd_of(truth) > 0.0) per_model_rho.push_back(spearman(pred, truth));
  }
  const auto line = [&](const std::string& name, const Group& g) {
    double mae = 0.0;
    for (std::size_t i = 0; i < g.tm.size(); ++i) mae += std::abs(g.q[i] - g.tm[i]);
    mae /= static_cast<double>(g.tm.size());
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-18s %6zu  TM %.3f  quality %.3f  pearson %6.3f  mae %.3f  pearson(E/n) %6.3f  z %6.2f +- %.2f\n",
                  name.c_str(), g.tm.size(), mean_of(g.tm), mean_of(g.q), pearson(g.q, g.tm), mae,
                  pearson(g.epr, g.tm), mean_of(g.z), sd_of(g.z));
    out << buf;
  };
  out << "kind               models  mean TM  mean quality  Pearson(quality,TM)  MAE  Pearson(energy per residue,TM)  native_z mean +- SD\n";
  line("all", all);
  line("all but natives", decoys);
  // The map prints the kinds in alphabetical order after the two pooled lines.
  for (const auto& [kind, g] : by_kind) line(kind, g);
  char buf[256];
  if (!model.global_trees.empty()) {
    double mae = 0.0;
    // linear and all.tm were filled once per sample in the same order, so index i names the same
    // model in both.
    for (std::size_t i = 0; i < linear.size(); ++i) mae += std::abs(linear[i] - all.tm[i]);
    std::snprintf(buf, sizeof buf, "linear quality without the %zu trees: pearson %.3f  mae %.3f\n",
                  model.global_trees.trees.size(), pearson(linear, all.tm),
                  linear.empty() ? 0.0 : mae / static_cast<double>(linear.size()));
    out << buf;
  }
  std::snprintf(buf, sizeof buf,
                "per-residue: %zu residues, Spearman(local_quality, truth) pooled %.3f, Pearson pooled %.3f; "
                "mean per decoy %.3f over %zu decoys\n",
                pooled_pred.size(), spearman(pooled_pred, pooled_truth), pearson(pooled_pred, pooled_truth),
                mean_of(per_model_rho), per_model_rho.size());
  out << buf;
}

}  // namespace cg
