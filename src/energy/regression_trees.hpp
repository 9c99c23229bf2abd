// An ensemble of regression trees: the prediction is a constant plus, for
// each tree, the value of the leaf a feature vector falls into. Boosted
// trees (train/boosted_trees.hpp) are stored this way; evaluating one is a
// few comparisons per tree, with no arithmetic but the final sum, so the
// result depends only on the stored numbers.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace cg {

struct TreeNode {
  // An inner node sends x to `left` when x[feature] < threshold, else to
  // `right`; a leaf (feature < 0) gives `value`. Children are indices into
  // the same tree's nodes and always come after their parent, so every walk
  // ends.
  int feature = -1;
  double threshold = 0.0;
  int left = 0;
  int right = 0;
  double value = 0.0;
};

struct RegressionTrees {
  double base = 0.0;
  std::vector<std::vector<TreeNode>> trees;
  bool empty() const { return trees.empty(); }
};

// base + the sum of the trees' leaves, added tree by tree in order.
double predict_trees(const RegressionTrees& model, std::span<const double> features);

// Checks the structure of one tree of `feature_count` features: node 0 its
// root, children after their parent and inside the tree, features in
// range, numbers finite. Returns what is wrong, or an empty string.
std::string tree_fault(const std::vector<TreeNode>& tree, std::size_t feature_count);

}  // namespace cg
