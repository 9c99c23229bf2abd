/*
 * Fits a gradient-boosted ensemble for weighted squared error. Each feature's sample order is
 * sorted once up front and reused by every tree. A tree grows level by level over all open nodes
 * together: one pass per feature through that order keeps running left-side sums per node, so each
 * candidate threshold's gain costs constant time. When the depth is spent or no node gains, leaf
 * values are set from the shrunk weighted mean residual, and the predictions are updated before
 * the next tree's residuals are formed.
 */
#include "train/boosted_trees.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace cg {
namespace {

// Best split found for one node; feature -1 means none with positive gain, and the node stays a
// leaf.
struct SplitChoice {
  double gain = 0.0;
  int feature = -1;
  double threshold = 0.0;
};

// A threshold t with low < t <= high, so that low goes left and high right.
double threshold_between(double low, double high) {
  // Taking low plus half the difference avoids overflow of low + high; when low and high are
  // adjacent doubles mid rounds back to low, so high is returned, keeping low < t. For 1 and 2 the
  // result is 1.5.
  const double mid = low + (high - low) / 2.0;
  return mid > low ? mid : high;
}

}  // namespace

RegressionTrees fit_boosted_trees(const std::vector<double>& x, std::size_t feature_count,
                                  const std::vector<double>& y, const std::vector<double>& w,
                                  const BoostOptions& options) {
  const std::size_t n = y.size();
  // Empty input is refused along with mismatched sizes.
  if (w.size() != n || x.size() != n * feature_count || n == 0)
    throw std::invalid_argument("fit_boosted_trees: sizes of x, y and w do not agree");
  const auto value = [&](std::size_t i, std::size_t f) { return x[i * feature_count + f]; };
  // Every feature's samples in increasing order (ties by index), sorted once.
  std::vector<std::vector<std::size_t>> order(feature_count, std::vector<std::size_t>(n));
  for (std::size_t f = 0; f < feature_count; ++f) {
    std::iota(order[f].begin(), order[f].end(), std::size_t{0});
    // The stable sort breaks ties by sample index, which keeps the search order and the trees
    // reproducible.
    std::stable_sort(order[f].begin(), order[f].end(),
                     [&](std::size_t a, std::size_t b) { return value(a, f) < value(b, f); });
  }
  RegressionTrees model;
  double wy = 0.0, wsum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    wy += w[i] * y[i];
    wsum += w[i];
  }
  model.base = wy / wsum;
  std::vector<double> prediction(n, model.base), residual(n);
  std::vector<int> node_of(n);
  const double lambda = options.lambda;
  // min_leaf is raised to at least 1, which also guarantees last[s] is set before any threshold
  // uses it.
  const int min_leaf = std::max(1, options.min_leaf);
  for (int t = 0; t < options.trees; ++t) {
    // Residuals y minus prediction are the negative gradient of the squared loss, so each tree
    // fits what the ensemble still misses.
    for (std::size_t i = 0; i < n; ++i) residual[i] = y[i] - prediction[i];
    std::vector<TreeNode> tree(1);
    std::fill(node_of.begin(), node_of.end(), 0);
    // Every sample starts at root node 0.
    std::vector<int> open{0};  // nodes that may still split
    for (int level = 0; level < options.depth && !open.empty(); ++level) {
      // slot[node]: its place in `open`, or -1.
      std::vector<int> slot(tree.size(), -1);
      for (std::size_t s = 0; s < open.size(); ++s) slot[static_cast<std::size_t>(open[s])] = static_cast<int>(s);
      const std::size_t m = open.size();
      std::vector<double> total_g(m, 0.0), total_w(m, 0.0);
      std::vector<int> total_count(m, 0);
      for (std::size_t i = 0; i < n; ++i) {
        const int s = slot[static_cast<std::size_t>(node_of[i])];
        // Samples in nodes that closed as leaves at an earlier level take no further part.
        if (s < 0) continue;
        total_g[static_cast<std::size_t>(s)] += w[i] * residual[i];
        total_w[static_cast<std::size_t>(s)] += w[i];
        ++total_count[static_cast<std::size_t>(s)];
      }
      std::vector<SplitChoice> best(m);
      std::vector<double> left_g(m), left_w(m), last(m);
      std::vector<int> left_count(m);
      for (std::size_t f = 0; f < feature_count; ++f) {
        std::fill(left_g.begin(), left_g.end(), 0.0);
        std::fill(left_w.begin(), left_w.end(), 0.0);
        std::fill(left_count.begin(), left_count.end(), 0);
        for (const std::size_t i : order[f]) {
          const int s_int = slot[static_cast<std::size_t>(node_of[i])];
          if (s_int < 0) continue;
          const auto s = static_cast<std::size_t>(s_int);
          const double v = value(i, f);
          // A split just before sample i is tried before i joins the left side; v > last[s]
          // restricts thresholds to gaps between distinct values.
          if (left_count[s] >= min_leaf && total_count[s] - left_count[s] >= min_leaf &&
              v > last[s]) {
            const double gl = left_g[s], wl = left_w[s];
            const double gr = total_g[s] - gl, wr = total_w[s] - wl, g = total_g[s], wt = total_w[s];
            // Gain is left score plus right score minus parent score, each G squared over W plus
            // lambda: gl = 4, wl = 3, gr = -4, wr = 3 and lambda 1 give 4 + 4 - 0 = 8.
            const double gain = gl * gl / (wl + lambda) + gr * gr / (wr + lambda) - g * g / (wt + lambda);
            // The strict comparison against an initial gain of 0 accepts only positive gains and
            // keeps the first split found on ties.
            if (gain > best[s].gain) best[s] = {gain, static_cast<int>(f), threshold_between(last[s], v)};
          }
          left_g[s] += w[i] * residual[i];
          left_w[s] += w[i];
          ++left_count[s];
          last[s] = v;
        }
      }
      // Split the nodes that gain; their children are the next level.
      std::vector<int> next;
      for (std::size_t s = 0; s < m; ++s) {
        if (best[s].feature < 0) continue;
        const auto node = static_cast<std::size_t>(open[s]);
        // Children are appended at the end as indices left and left + 1; the node is written
        // through its index before the resize.
        const int left = static_cast<int>(tree.size());
        tree[node].feature = best[s].feature;
        tree[node].threshold = best[s].threshold;
        tree[node].left = left;
        tree[node].right = left + 1;
        tree.resize(tree.size() + 2);
        next.push_back(left);
        next.push_back(left + 1);
      }
      // Only samples in nodes split at this level move: values below the threshold go left, the
      // rest right.
      for (std::size_t i = 0; i < n; ++i) {
        const TreeNode& node = tree[static_cast<std::size_t>(node_of[i])];
        if (node.feature >= 0)
          node_of[i] = value(i, static_cast<std::size_t>(node.feature)) < node.threshold ? node.left : node.right;
      }
      // Only children of split nodes stay open, so a level that splits nothing ends the tree
      // early.
      open = std::move(next);
    }
    // Leaves: the shrunk weighted mean residual, scaled by the rate.
    std::vector<double> leaf_g(tree.size(), 0.0), leaf_w(tree.size(), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      leaf_g[static_cast<std::size_t>(node_of[i])] += w[i] * residual[i];
      leaf_w[static_cast<std::size_t>(node_of[i])] += w[i];
    }
    for (std::size_t k = 0; k < tree.size(); ++k)
      if (tree[k].feature < 0) tree[k].value = options.rate * leaf_g[k] / (leaf_w[k] + lambda);
    // node_of now points at leaves, so each sample adds its leaf's value.
    for (std::size_t i = 0; i < n; ++i) prediction[i] += tree[static_cast<std::size_t>(node_of[i])].value;
    model.trees.push_back(std::move(tree));
  }
  return model;
}

}  // namespace cg
