// Discriminative refinement of the energy tables. The total energy of a
// structure is a sum of table cells, each weighted by its term weight and
// counted as often as the scoring loops visit it, so it is linear in the
// cell values: E = sum_c w_c x_c v_c + constant. The refinement moves the
// cell values v so that natives score below their decoys and better decoys
// below worse ones (a logistic ranking loss over native/decoy pairs and over
// decoy/decoy pairs weighted by their TM-score difference, in units of each
// native's decoy energy spread), held
// near the statistical values by a quadratic penalty that is stronger for
// cells seen rarely in the training chains. Only energy tables take part
// (pairwise, solvent accessibility, hydrogen bonds, short range, three-body,
// triplets, packing energies); geometry tables never do. The optimiser is a
// fixed-iteration L-BFGS with a backtracking line search and a fixed
// summation order, so a run is reproducible to the last bit.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "energy/terms.hpp"
#include "energy/weights.hpp"
#include "params/energy_tables.hpp"
#include "train/feature_counts.hpp"

namespace cg {

// The fitted cells of all energy tables side by side.
int fitted_cell_count();
std::vector<double> fitted_values(const EnergyTables& tables);
void set_fitted_values(const std::vector<double>& values, EnergyTables& tables);
// Term weight of every fitted cell.
std::vector<double> fitted_weights(const Weights& weights);
// Counts of every fitted cell, flat.
std::vector<double> flat_counts(const FeatureCounts& counts);

// The cells one structure visits: E = sum_k weight[cell[k]] * count[k] *
// value[cell[k]] + constant (the triplet clash penalties).
struct SparseCounts {
  std::vector<std::uint32_t> cell;
  std::vector<float> count;
  double constant = 0.0;
};
SparseCounts sparse_counts(const FeatureCounts& counts, const Weights& weights);

// Counts the cells one C-alpha trace visits, every feature included (as
// the scorer scores it, breaks or not).
SparseCounts structure_counts(const std::vector<int>& type, const std::vector<Vec3>& ca,
                              const EnergyTables& tables, const Weights& weights);

double sparse_energy(const SparseCounts& s, const std::vector<double>& weighted_values);

// One native with its decoys. `tm` is each decoy's TM-score (the native's
// is 1).
struct RankingSet {
  SparseCounts native;
  std::vector<SparseCounts> decoys;
  std::vector<double> tm;
};

struct RefineOptions {
  int iterations = 60;
  double lambda = 1e-3;  // penalty weight
  // Cells seen fewer times than this in the training chains are held up to
  // (1 + rare_count / (count + 1)) times more strongly.
  double rare_count = 50.0;
  // Decoy pairs enter when their TM-scores differ by at least this; a pair
  // weighs its TM-score difference to this power (below 1, so that the
  // small differences among near-native models still count).
  double min_tm_gap = 0.02;
  double gap_power = 0.5;
  // Share of the native pairs (native below each decoy) in a set's loss;
  // the rest goes to the decoy pairs.
  double native_share = 0.7;
  // A native pair weighs the decoy's TM-score to this power (0: every pair
  // weighs 1), so that a larger power puts the native's place among its
  // closest models before its distance from the far ones.
  double native_tm_power = 0.0;
  // The terms (by term_index) whose tables keep their statistical values.
  std::array<bool, n_terms> frozen{};
  // The loss of a pair is log(1 + exp((E_better - E_worse) / spread + margin)).
  double margin = 1.0;
  double cap = 8.0;  // values are clamped to +-cap at the end
  // Share of the fitted change of every cell that the tables take (1: all
  // of it). The energy of any structure is linear in the cells, so a share
  // below 1 moves every energy part of the way from the statistics to the
  // fit: a step back along the line the fit found.
  double step = 1.0;
};

// Mean ranking loss over the sets (no penalty) for the given cell values.
double ranking_loss(const std::vector<RankingSet>& sets, const std::vector<double>& values,
                    const std::vector<double>& weights, const std::vector<double>& spread,
                    const RefineOptions& options);

// Decoy-energy standard deviation of every set under `values` (floored at a
// small positive value): the unit of its pair margins.
std::vector<double> set_spreads(const std::vector<RankingSet>& sets, const std::vector<double>& values,
                                const std::vector<double>& weights);

// Refined values from the statistical ones `start`; `cell_counts` are the
// training-chain counts of every cell (for the penalty).
std::vector<double> refine_values(const std::vector<RankingSet>& sets, const std::vector<double>& start,
                                  const std::vector<double>& weights, const std::vector<double>& cell_counts,
                                  const RefineOptions& options, std::ostream& progress);

}  // namespace cg
