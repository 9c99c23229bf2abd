// Boosted regression trees: they find a step and an interaction a sum of
// features cannot, honour the weights and the smallest leaf, and give the
// same trees from the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "train/boosted_trees.hpp"

namespace cg {
namespace {

// y = 1 where both features exceed 0.5 (an interaction), else 0, over a grid.
struct GridData {
  std::vector<double> x, y, w;
};

GridData interaction_grid() {
  GridData d;
  for (int a = 0; a < 20; ++a)
    for (int b = 0; b < 20; ++b) {
      const double u = (a + 0.5) / 20.0, v = (b + 0.5) / 20.0;
      d.x.insert(d.x.end(), {u, v, 0.3});  // a third feature that never varies
      d.y.push_back(u > 0.5 && v > 0.5 ? 1.0 : 0.0);
      d.w.push_back(1.0);
    }
  return d;
}

TEST(BoostedTrees, LearnAnInteractionAndRepeatBitForBit) {
  const GridData d = interaction_grid();
  BoostOptions o;
  o.trees = 60;
  o.depth = 2;
  o.rate = 0.3;
  o.min_leaf = 5;
  o.lambda = 0.0;
  const RegressionTrees model = fit_boosted_trees(d.x, 3, d.y, d.w, o);
  ASSERT_EQ(model.trees.size(), 60u);
  EXPECT_DOUBLE_EQ(model.base, 0.25);
  for (std::size_t i = 0; i < d.y.size(); ++i)
    EXPECT_NEAR(predict_trees(model, {&d.x[3 * i], 3}), d.y[i], 1e-6) << i;
  for (const auto& tree : model.trees) {
    EXPECT_TRUE(tree_fault(tree, 3).empty());
    for (const TreeNode& node : tree) EXPECT_NE(node.feature, 2) << "split on a constant feature";
  }
  const RegressionTrees again = fit_boosted_trees(d.x, 3, d.y, d.w, o);
  for (std::size_t t = 0; t < model.trees.size(); ++t)
    for (std::size_t k = 0; k < model.trees[t].size(); ++k) {
      EXPECT_EQ(again.trees[t][k].threshold, model.trees[t][k].threshold);
      EXPECT_EQ(again.trees[t][k].value, model.trees[t][k].value);
    }
}

TEST(BoostedTrees, LeavesKeepTheirSmallestSizeAndWeightsCount) {
  // One feature 0..99; the last two samples are far off. With leaves of 10
  // or more they cannot be split off alone; weights move the base.
  std::vector<double> x, y, w;
  for (int i = 0; i < 100; ++i) {
    x.push_back(i);
    y.push_back(i >= 98 ? 10.0 : 0.0);
    w.push_back(i >= 98 ? 3.0 : 1.0);
  }
  BoostOptions o;
  o.trees = 1;
  o.depth = 3;
  o.rate = 1.0;
  o.min_leaf = 10;
  o.lambda = 0.0;
  const RegressionTrees model = fit_boosted_trees(x, 1, y, w, o);
  EXPECT_DOUBLE_EQ(model.base, 60.0 / 104.0);
  for (const TreeNode& node : model.trees[0]) {
    if (node.feature < 0) continue;
    EXPECT_LE(node.threshold, 90.5);
  }
  // The top ten share the step: weighted mean of the leaf is 60 / 14.
  EXPECT_NEAR(predict_trees(model, std::vector<double>{99.0}), 60.0 / 14.0, 1e-12);
}

}  // namespace
}  // namespace cg
