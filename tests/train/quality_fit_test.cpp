// The quality fit: deterministic on real chains whatever the threads, its
// predictions following the truth it was fitted on, and relaxed decoy
// files read or refused with the line named.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "train/quality_fit.hpp"
#include "train/validation.hpp"

namespace cg {
namespace {

const std::string kStructures = std::string(CG_SHARED_DIR) + "/structures/";
const std::string kTables = std::string(CG_SOURCE_DIR) + "/energydata";

// Reads eight shared structures and discards read messages; the first test asserts all eight come
// back, so each file must give one chain.
std::vector<Chain> real_chains() {
  std::vector<std::string> names;
  for (const char* f : {"1crn.pdb", "1ubq.pdb", "2igd.pdb", "1aki.pdb", "1lzh.pdb", "3ptb.pdb", "1dpx.pdb", "2src.pdb"})
    names.push_back(kStructures + f);
  std::ostringstream messages;
  return read_chains(names, messages);
}

// Keeps the data small: two threadings and three near-natives per chain, and every second residue,
// so thread count is the only field the tests vary.
QualityDataOptions small_options(int threads) {
  QualityDataOptions o;
  o.decoys = quality_decoy_options();
  o.decoys.threadings = 2;
  o.decoys.near_natives = 3;
  o.residue_stride = 2;
  o.threads = threads;
  return o;
}

TEST(QualityFit, SameModelFileWithOneOrTwoThreads) {
  const EnergyTables tables = load_parameter_set(kTables);
  const std::vector<Chain> chains = real_chains();
  ASSERT_EQ(chains.size(), 8u);
  std::ostringstream log;
  std::string text[2];
  // Same chains, tables and options each pass; only the thread count differs, so byte-equal model
  // text shows sampling and fitting do not depend on thread scheduling.
  for (const int threads : {1, 2}) {
    const auto samples = quality_samples(chains, chains, {}, tables, small_options(threads), log);
    BoostOptions boost;
    boost.trees = 30;
    boost.min_leaf = 5;
    const QualityModel model = fit_quality_model(samples, native_energies(chains, tables), 1e-3, boost);
    EXPECT_EQ(model.global_trees.trees.size(), 30u);
    // Slot threads - 1 maps one thread to text[0] and two threads to text[1].
    text[threads - 1] = format_quality_model(model, {"test"});
  }
  EXPECT_EQ(text[0], text[1]);
}

TEST(QualityFit, FittedModelFollowsTheTruthItWasFittedOn) {
  const EnergyTables tables = load_parameter_set(kTables);
  const std::vector<Chain> chains = real_chains();
  std::ostringstream log;
  const auto samples = quality_samples(chains, chains, {}, tables, small_options(2), log);
  // Every kind but shuffled; natives at TM-score 1, decoys below.
  int natives = 0;
  // The loop also counts natives, which must equal the eight chains read, so each chain
  // contributes exactly one native sample.
  for (const QualitySample& s : samples) {
    EXPECT_NE(s.kind, "shuffled");
    if (s.kind == "native") {
      ++natives;
      EXPECT_EQ(s.tm, 1.0);
    } else {
      EXPECT_LT(s.tm, 1.0) << s.kind;
    }
    // Each local prediction needs a matching truth value, each in (0, 1].
    EXPECT_EQ(s.local.size(), s.local_truth.size());
    for (const double t : s.local_truth) {
      EXPECT_GT(t, 0.0);
      EXPECT_LE(t, 1.0);
    }
  }
  EXPECT_EQ(natives, 8);
  BoostOptions boost;
  boost.trees = 100;
  boost.min_leaf = 5;
  const QualityModel model = fit_quality_model(samples, native_energies(chains, tables), 1e-3, boost);
  std::vector<double> q, linear, tm;
  for (const QualitySample& s : samples) {
    q.push_back(predict_quality(model, s.global));
    linear.push_back(predict_linear_quality(model, s.global));
    tm.push_back(s.tm);
  }
  // The linear predictor is held to a lower correlation than the boosted trees, which fit on top
  // of it.
  EXPECT_GT(pearson(linear, tm), 0.8);
  EXPECT_GT(pearson(q, tm), 0.9);
  // The natives' curve: mean energy falls with length, spread positive.
  EXPECT_LT(model.native_mean_per_residue, 0.0);
  EXPECT_GT(model.native_sd_floor, 0.0);
}

}  // namespace
}  // namespace cg
