// Fitting and validating the quality model (energy/quality.hpp): models of
// known TM-score (the decoy generator's models of real chains, the natives
// themselves, and relaxed full-atom decoys read from decoys/relaxed) are
// scored, their features regressed onto the truth by weighted ridge
// regression, and the native energies of the chains regressed onto length.
// Everything is deterministic: chains are taken in list order, decoys from
// fixed seeds, sums in fixed order, and several threads only split the
// chains among them.
#pragma once
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "energy/quality.hpp"
#include "params/energy_tables.hpp"
#include "train/boosted_trees.hpp"
#include "train/chain.hpp"
#include "train/decoys.hpp"
#include "train/relaxed_decoys.hpp"

namespace cg {

// What the fit and the validation make of each chain.
struct QualityDataOptions {
  DecoyOptions decoys;       // the generator's kinds; shuffled decoys are never used
  std::uint64_t seed = 27;   // chain k's decoys come from seed + k
  int residue_stride = 1;    // per-residue samples: every stride-th residue
  int threads = 1;
};

// The decoy kinds the quality data use by default: a few threadings and
// perturbed traces, all template models, some near-native ones.
DecoyOptions quality_decoy_options();

// One scored model.
struct QualitySample {
  std::string native;  // chain name
  std::string kind;    // "native", a DecoyKind name, or a relaxed kind
  double tm = 0.0;
  int n = 0;
  double total = 0.0;
  std::array<double, n_global_features> global{};
  // Per-residue samples: local features (global_quality still 0) and truth.
  std::vector<std::array<double, n_local_features>> local;
  std::vector<double> local_truth;
};

// Scores every native of `chains` and its models: decoys of the generator
// (threading windows and templates drawn from `pool`) and the relaxed
// models whose native is the chain (matched by file name without .pdb).
std::vector<QualitySample> quality_samples(const std::vector<Chain>& chains, const std::vector<Chain>& pool,
                                           const RelaxedSets& relaxed, const EnergyTables& tables,
                                           const QualityDataOptions& options, std::ostream& log);

// Weight of a sample in the fit by its kind (realistic kinds weigh more).
double quality_kind_weight(const std::string& kind);

// Fits the global and local models on `samples` and the native energy
// curve on `natives` (length, total energy of each native). The global
// model is the ridge regression with its calibration and, unless
// boost.trees is 0, boosted trees on the same features and weights, which
// then give the quality (the local model reads the quality they give).
QualityModel fit_quality_model(const std::vector<QualitySample>& samples,
                               const std::vector<std::pair<int, double>>& natives, double ridge,
                               const BoostOptions& boost);

// The native energies of `chains`: (length, weighted total).
std::vector<std::pair<int, double>> native_energies(const std::vector<Chain>& chains, const EnergyTables& tables);

// One line per sample (native, kind, tm, n, total, the global features,
// the prediction of `model`), with a header.
void write_quality_samples(const QualityModel& model, const std::vector<QualitySample>& samples, std::ostream& out);

// Pearson correlation; 0 when undefined.
double pearson(const std::vector<double>& x, const std::vector<double>& y);

// Writes the validation figures of `model` on `samples` to `out`.
void report_quality(const QualityModel& model, const std::vector<QualitySample>& samples, std::ostream& out);

}  // namespace cg
