/*
 * Evaluates and checks ensembles of regression trees: predict_trees walks each tree from node 0 to
 * a leaf and adds the leaf values to the base, and tree_fault checks the node layout that keeps
 * that walk inside the tree and finite.
 */
#include "energy/regression_trees.hpp"

#include <cmath>

namespace cg {

double predict_trees(const RegressionTrees& model, std::span<const double> features) {
  double sum = model.base;
  for (const std::vector<TreeNode>& tree : model.trees) {
    std::size_t k = 0;
    // Expects trees that pass tree_fault, so k only grows, stays inside the tree, and reaches a
    // leaf.
    while (tree[k].feature >= 0) {
      const TreeNode& node = tree[k];
      // A not-a-number feature fails the < test and goes right.
      k = static_cast<std::size_t>(features[static_cast<std::size_t>(node.feature)] < node.threshold ? node.left
                                                                                                      : node.right);
    }
    sum += tree[k].value;
  }
  return sum;
}

std::string tree_fault(const std::vector<TreeNode>& tree, std::size_t feature_count) {
  if (tree.empty()) return "a tree without nodes";
  const int size = static_cast<int>(tree.size());
  for (int k = 0; k < size; ++k) {
    const TreeNode& node = tree[static_cast<std::size_t>(k)];
    const std::string where = "node " + std::to_string(k) + ": ";
    if (node.feature < 0) {
      if (!std::isfinite(node.value)) return where + "a leaf value that is not finite";
      continue;
    }
    if (static_cast<std::size_t>(node.feature) >= feature_count) return where + "no such feature";
    if (!std::isfinite(node.threshold)) return where + "a threshold that is not finite";
    // Because children must lie above k and below size, the last node can only be a leaf.
    if (node.left <= k || node.right <= k || node.left >= size || node.right >= size)
      return where + "children must come after their parent, inside the tree";
  }
  return {};
}

}  // namespace cg
