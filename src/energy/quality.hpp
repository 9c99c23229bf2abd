// Quality estimates of one scored structure, read off its energies alone:
// the predicted TM-score of the model to its (unknown) native (`quality`),
// the total energy as a Z-score against natives of the same length
// (`native_z`), and a predicted per-residue score (`local_quality`). The
// coefficients come from quality_model.tsv beside the energy tables, fitted
// by tools/make_quality.sh (cgquality fit); docs/quality.md says how.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "energy/regression_trees.hpp"
#include "energy/weights.hpp"
#include "geometry/work_arrays.hpp"

namespace cg {

// The file of the model, in the parameter directory.
inline constexpr std::string_view quality_model_file = "quality_model.tsv";

// Features of the global model, in this order: the seven unweighted term
// energies per residue (order of Term), their squares, the fractions of
// helix and strand residues (C-alpha assignment), the radius of gyration
// over n^0.38 (the growth of compact natives), the natural logarithm of the
// length, C-alpha contacts (within 8 A, 3 or more apart in sequence) per
// residue, those 12 or more apart per residue, the relative contact order,
// and the fraction of each of the twenty residue types (order of
// residue_names). The composition lets the fit learn what energy a
// sequence of that make-up has when it is folded right.
inline constexpr std::size_t n_global_features = 2 * n_terms + 7 + 20;
std::array<std::string_view, n_global_features> global_feature_names();

// Features of the local model, per residue: the window means of the seven
// unweighted per-residue shares, the window fractions of helix and strand,
// the window mean of C-alpha neighbours within 10 A (over 10), and the
// structure's global quality.
inline constexpr std::size_t n_local_features = n_terms + 4;
std::array<std::string_view, n_local_features> local_feature_names();

// Per-residue score the local model predicts: 1 / (1 + (d / local_d0)^2)
// for a C-alpha deviation d after superposition on the native.
inline constexpr double local_d0 = 3.0;

struct QualityModel {
  // The linear score p = intercept + sum weight * feature, then
  // quality = clamp(c0 + c1 p + c2 p^2 + c3 p^3, 0, 1): a calibration that
  // bends the linear score onto the TM-scores at both ends.
  double global_intercept = 0.0;
  std::array<double, n_global_features> global_weights{};
  std::array<double, 4> calibration{0.0, 1.0, 0.0, 0.0};
  // When present, boosted regression trees on the same features give the
  // quality instead (clamped to [0, 1]): they see what a sum cannot, such as
  // an energy that is good for one make-up of residues and poor for
  // another. The linear score stays in the file as the reference the trees
  // are measured against.
  RegressionTrees global_trees;
  // Native total energy at length n: mean = a + b n; spread
  // sd = max(c + d sqrt(n), sd_floor).
  double native_mean_intercept = 0.0;
  double native_mean_per_residue = 0.0;
  double native_sd_intercept = 0.0;
  double native_sd_per_sqrt_residue = 0.0;
  double native_sd_floor = 1.0;
  // local_quality = clamp(intercept + sum weight * feature, 0, 1) with the
  // window of residues at most local_half_window away in the same chain.
  double local_intercept = 0.0;
  std::array<double, n_local_features> local_weights{};
  int local_half_window = 6;
};

// Reads the model text (lines "section<TAB>name<TAB>value", '#' comments);
// every coefficient must be given once. Trees, when there are any, follow
// as "trees<TAB>base<TAB>value" and one line per node in order,
// "tree<TAB>T<TAB>K<TAB>FEATURE<TAB>THRESHOLD<TAB>LEFT<TAB>RIGHT" or
// "tree<TAB>T<TAB>K<TAB>leaf<TAB>VALUE" (T from 0, K from 0 within tree T). Throws TablesError naming `label`,
// the line and what is wrong.
QualityModel parse_quality_model(std::string_view text, std::string_view label);

// Loads DIR/quality_model.tsv (dir as the table loader takes it: empty or
// ending in '/' or not). Throws TablesError when it is absent or bad.
QualityModel load_quality_model(std::string_view dir);

// The model as parse_quality_model reads it, numbers with 17 significant
// digits; `comment` lines (each prefixed with "# ") first.
std::string format_quality_model(const QualityModel& model, const std::vector<std::string>& comment);

// The global features of residues 1..n of a scored structure (its ss letters
// set by the scoring) with its unweighted term energies. With the work
// arrays of that scoring (their C-alpha pairs complete), the pairs are read
// from its pair lists instead of all pairs being tried: the same numbers.
std::array<double, n_global_features> global_features(const Structure& residues, const TermEnergies& terms,
                                                      const WorkArrays* work = nullptr);

// The linear score before calibration; the calibrated linear quality; and
// the quality: from the trees when the model has them, else the linear one.
double linear_quality_score(const QualityModel& model, const std::array<double, n_global_features>& features);
double predict_linear_quality(const QualityModel& model, const std::array<double, n_global_features>& features);
double predict_quality(const QualityModel& model, const std::array<double, n_global_features>& features);

// The mean and spread of native total energies at length n, and the Z-score
// of `total`: negative below the natives' mean.
double native_mean(const QualityModel& model, int n);
double native_sd(const QualityModel& model, int n);
double native_z(const QualityModel& model, double total, int n);

// Per-residue features of residues 1..n: `shares` the per-residue
// unweighted shares, `chain` a chain number per residue (index 0 is
// residue 1; windows do not cross a change of it), `quality` the global
// prediction. Row k is residue k + 1.
std::vector<std::array<double, n_local_features>> local_features(const Structure& residues,
                                                                 const ResidueShares& shares,
                                                                 const std::vector<int>& chain, int half_window,
                                                                 double quality, const WorkArrays* work = nullptr);

// local_quality of every residue (index 0 is residue 1).
std::vector<double> predict_local_quality(const QualityModel& model, const Structure& residues,
                                          const ResidueShares& shares, const std::vector<int>& chain,
                                          double quality, const WorkArrays* work = nullptr);

}  // namespace cg
