/*
 * Scores each native and its decoys term by term, turns those scores into ranking figures per
 * decoy kind, and fits one scale factor per term family against those figures. score_decoy_sets
 * makes each native's decoys and stores the per-term energy vectors next to each decoy's kind,
 * RMSD and TM-score. discrimination folds each vector into one energy with a factor per term and
 * averages the figures over natives. fit_family_scales calls discrimination again for every trial
 * factor.
 */
#include "train/discrimination.hpp"

#include <algorithm>
#include <cmath>

#include "energy/ca_energy.hpp"
#include "train/validation.hpp"

namespace cg {

PerTerm weighted_terms(const TermEnergies& terms, const Weights& weights) {
  PerTerm e{};
  for (const Term term : printed_terms) e[term_index(term)] = weights[term] * terms[term];
  return e;
}

PerTerm family_energies(const std::vector<int>& type, const std::vector<Vec3>& ca,
                               const EnergyTables& tables, const Weights& w) {
  // The diagnostics are discarded; only the term energies are kept, each multiplied by its weight.
  Structure res = trace_residues(type, ca);
  TermEnergies t;
  Diagnostics ignored;
  ca_energy(res, tables, w, t, ignored);
  return weighted_terms(t, w);
}

std::vector<DecoySetScores> score_decoy_sets(const std::vector<Chain>& natives, const std::vector<Chain>& pool,
                                             const DecoyOptions& options, std::uint64_t seed,
                                             const TraceScorer& energies, std::ostream& progress) {
  std::vector<DecoySetScores> sets;
  for (std::size_t c = 0; c < natives.size(); ++c) {
    const Chain& native = natives[c];
    // Chains under 6 residues are skipped, so the result can be shorter than natives and its
    // indices need not match natives.
    if (native.size() < 6) continue;
    DecoySetScores s;
    s.native = energies(native.type, native.ca);
    // The seed depends on the native's position, not on which chains were skipped: c = 0 gives
    // seed + 1000003. The same natives and seed therefore give the same decoys for any scorer.
    for (const Decoy& d : make_decoys(native, pool, options, seed + 1000003ULL * (c + 1))) {
      s.decoy.push_back(energies(d.type, d.ca));
      s.kind.push_back(d.kind);
      s.rmsd.push_back(d.rmsd);
      s.tm.push_back(d.tm);
    }
    sets.push_back(std::move(s));
    if ((c + 1) % 50 == 0) progress << "decoys scored for " << c + 1 << " natives\n";
  }
  return sets;
}

std::vector<DecoySetScores> score_decoy_sets(const std::vector<Chain>& natives, const std::vector<Chain>& pool,
                                             const EnergyTables& tables, const DecoyOptions& options,
                                             std::uint64_t seed, std::ostream& progress) {
  const Weights w{};
  return score_decoy_sets(
      natives, pool, options, seed,
      [&](const std::vector<int>& type, const std::vector<Vec3>& ca) { return family_energies(type, ca, tables, w); },
      progress);
}

KindTable discrimination(const std::vector<DecoySetScores>& sets, const PerTerm& factor) {
  auto sum = [&](const PerTerm& e) {
    double s = 0.0;
    for (std::size_t k = 0; k < n_terms; ++k) s += factor[k] * e[k];
    return s;
  };
  KindTable fig{};
  std::array<long, n_decoy_kinds> rho_count{}, tm_count{};
  for (const DecoySetScores& s : sets) {
    const double native = sum(s.native);
    for (int k = 0; k < n_decoy_kinds; ++k) {
      std::vector<double> e, r, tm;
      for (std::size_t m = 0; m < s.decoy.size(); ++m)
        if (static_cast<int>(s.kind[m]) == k) {
          e.push_back(sum(s.decoy[m]));
          r.push_back(s.rmsd[m]);
          // A missing TM-score counts as 1.0.
          tm.push_back(m < s.tm.size() ? s.tm[m] : 1.0);
        }
      // A kind with fewer than two decoys for this native is skipped and not counted in natives.
      if (e.size() < 2) continue;
      KindFigures& f = fig[k];
      double mean = 0.0, sd = 0.0;
      for (double v : e) mean += v;
      mean /= static_cast<double>(e.size());
      for (double v : e) sd += (v - mean) * (v - mean);
      sd = std::sqrt(sd / static_cast<double>(e.size()));
      ++f.natives;
      // The comparison is strict, so a native that ties the lowest decoy is not counted as first.
      if (native < *std::min_element(e.begin(), e.end())) f.first += 1.0;
      // When decoy energies are nearly constant, nothing is added to z, but the native still
      // counts in the divisor.
      if (sd > 1e-9 * (1.0 + std::abs(mean))) f.z += (mean - native) / sd;
      // Shuffled decoys get no rho, rho_tm or loss.
      if (k != static_cast<int>(DecoyKind::shuffled)) {
        const auto lowest = std::min_element(e.begin(), e.end()) - e.begin();
        // Example: best decoy TM 0.8 and lowest-energy decoy TM 0.5 give a loss of 0.3.
        f.loss += *std::max_element(tm.begin(), tm.end()) - tm[lowest];
        f.rho_tm += spearman(tm, e);
        f.has_tm = true;
        ++tm_count[k];
        // The native is added at RMSD 0 only after the TM figures, so those cover the decoys
        // alone.
        e.insert(e.begin(), native);
        r.insert(r.begin(), 0.0);
        f.rho += spearman(r, e);
        f.has_rho = true;
        ++rho_count[k];
      }
    }
  }
  for (int k = 0; k < n_decoy_kinds; ++k) {
    if (fig[k].natives > 0) {
      fig[k].first /= static_cast<double>(fig[k].natives);
      fig[k].z /= static_cast<double>(fig[k].natives);
    }
    if (rho_count[k] > 0) fig[k].rho /= static_cast<double>(rho_count[k]);
    if (tm_count[k] > 0) {
      fig[k].rho_tm /= static_cast<double>(tm_count[k]);
      fig[k].loss /= static_cast<double>(tm_count[k]);
    }
  }
  return fig;
}

namespace {
double objective(const KindTable& f) {
  double v = 0.0;
  // By the enum order, k < 3 covers threading, perturbed and shuffled.
  for (int k = 0; k < 3; ++k) v += f[k].first + f[k].z / 50.0;
  return v + 0.5 * f[static_cast<int>(DecoyKind::perturbed)].rho;
}
}  // namespace

PerTerm fit_family_scales(const std::vector<DecoySetScores>& sets, std::ostream& progress) {
  // Scales keep every family in play (no zero) and within a factor of four
  // of the counted statistics.
  const double grid[] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0, 2.8, 4.0};
  PerTerm scale = per_term(1.0);
  double best = objective(discrimination(sets, scale));
  progress << "scale fit: start objective " << best << "\n";
  // Coordinate search: each term in turn tries every grid value while the others stay fixed, for
  // at most three sweeps, stopping early when a sweep changes nothing.
  for (int sweep = 0; sweep < 3; ++sweep) {
    bool changed = false;
    for (std::size_t f = 0; f < n_terms; ++f) {
      const double keep = scale[f];
      double best_value = keep;
      for (double g : grid) {
        scale[f] = g;
        const double v = objective(discrimination(sets, scale));
        // A grid value replaces the kept one only if it beats the best objective so far by more
        // than 1e-12, so ties keep the earlier choice.
        if (v > best + 1e-12) {
          best = v;
          best_value = g;
        }
      }
      scale[f] = best_value;
      changed = changed || best_value != keep;
    }
    progress << "scale fit: sweep " << sweep + 1 << " objective " << best << "\n";
    if (!changed) break;
  }
  return scale;
}

}  // namespace cg
