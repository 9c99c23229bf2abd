// Gradient-boosted regression trees for weighted least squares: each tree
// is fitted to the residuals of the ensemble so far, and its leaves scaled
// by the learning rate. Splits are exact (every threshold between two
// distinct values of a feature is tried) and the search runs in a fixed
// order, so the same data give the same trees, bit for bit.
#pragma once
#include <cstddef>
#include <vector>

#include "energy/regression_trees.hpp"

namespace cg {

struct BoostOptions {
  int trees = 300;
  int depth = 4;          // levels of splits below the root
  double rate = 0.1;      // each tree's leaves are scaled by this
  int min_leaf = 20;      // samples a leaf must keep
  double lambda = 1.0;    // added to a leaf's weight: shrinks leaves of little weight
};

// Fits trees to targets y with weights w (all positive) on the rows of x:
// sample i is x[i * feature_count .. (i + 1) * feature_count). The base is
// the weighted mean of y.
RegressionTrees fit_boosted_trees(const std::vector<double>& x, std::size_t feature_count,
                                  const std::vector<double>& y, const std::vector<double>& w,
                                  const BoostOptions& options);

}  // namespace cg
