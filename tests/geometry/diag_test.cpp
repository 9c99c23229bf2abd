/*
 * Tests the solver for eigenpairs of a symmetric matrix held as its packed upper triangle. Each
 * test builds a full row-major matrix, packs it with `packed_index`, asks for `count` consecutive
 * eigenpairs starting at the 1-based `first`, and checks the residuals, orthonormality and
 * ascending order. The helpers build random symmetric matrices and matrices with a chosen
 * spectrum. Repeated eigenvalues in those spectra make the clustered case reachable. Indices given
 * to the solver are 1-based, while the helper storage is 0-based.
 */
#include "geometry/diag.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace cg {
namespace {

// A full symmetric matrix (row-major, 0-based) and its packed upper triangle.
using Full = std::vector<std::vector<double>>;

// Only entries with j >= i are read, so the lower triangle of `a` is ignored. The packed length is
// n(n+1)/2, for example 6 for n = 3.
std::vector<double> pack(const Full& a) {
  const int n = static_cast<int>(a.size());
  std::vector<double> p(n * (n + 1) / 2);
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) p[packed_index(n, i, j)] = a[i - 1][j - 1];
  return p;
}

// Column k of `vectors` holds eigenvector k of the requested range. `vec` maps 1-based (row, col)
// to a column-major offset: row 2, col 3 with n = 4 gives 2 * 4 + 1 = 9.
struct Eigen {
  std::vector<double> values;  // n entries, the first `count` wanted
  std::vector<double> vectors;  // n x count, column-major
  double vec(int row, int col, int n) const { return vectors[(col - 1) * n + (row - 1)]; }
};

// Both outputs are sized before the call: n values, of which only the first `count` are
// meaningful, and n * count vector entries.
Eigen solve(const Full& a, int first, int count) {
  const int n = static_cast<int>(a.size());
  Eigen e{std::vector<double>(n), std::vector<double>(n * count)};
  symmetric_eigenpairs(n, pack(a), first, count, e.values, e.vectors);
  return e;
}

// Largest |A v - lambda v| over the returned pairs, and largest deviation of
// V^T V from the identity.
void check_pairs(const Full& a, const Eigen& e, int count, double tol) {
  const int n = static_cast<int>(a.size());
  // The residual is the Euclidean norm over all n rows and is compared with the caller's `tol`.
  // The orthonormality check always uses 1e-12.
  for (int k = 1; k <= count; ++k) {
    double res2 = 0.0;
    for (int i = 1; i <= n; ++i) {
      double av = 0.0;
      for (int j = 1; j <= n; ++j) av += a[i - 1][j - 1] * e.vec(j, k, n);
      const double r = av - e.values[k - 1] * e.vec(i, k, n);
      res2 += r * r;
    }
    EXPECT_LT(std::sqrt(res2), tol) << "pair " << k;
    for (int l = 1; l <= count; ++l) {
      double dot = 0.0;
      for (int i = 1; i <= n; ++i) dot += e.vec(i, k, n) * e.vec(i, l, n);
      EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12) << "vectors " << k << ", " << l;
    }
  }
  // Values must come back ascending; equal neighbours, as in a cluster, pass.
  for (int k = 2; k <= count; ++k) EXPECT_LE(e.values[k - 2], e.values[k - 1]);
}

// A fixed seed makes each matrix, and so each test, reproducible. Entries are uniform in [-1, 1)
// and mirrored across the diagonal.
Full random_symmetric(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Full a(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) a[i][j] = a[j][i] = u(gen);
  return a;
}

// Q diag(values) Q^T for an orthogonal Q from Gram-Schmidt on random vectors.
Full with_spectrum(const std::vector<double>& values, unsigned seed) {
  const int n = static_cast<int>(values.size());
  const Full r = random_symmetric(n, seed);
  // The projections use the already updated column k, so this is modified Gram-Schmidt over the
  // columns of `r`.
  Full q = r;
  for (int k = 0; k < n; ++k) {
    for (int l = 0; l < k; ++l) {
      double dot = 0.0;
      for (int i = 0; i < n; ++i) dot += q[i][k] * q[i][l];
      for (int i = 0; i < n; ++i) q[i][k] -= dot * q[i][l];
    }
    double norm = 0.0;
    for (int i = 0; i < n; ++i) norm += q[i][k] * q[i][k];
    for (int i = 0; i < n; ++i) q[i][k] /= std::sqrt(norm);
  }
  Full a(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) a[i][j] += q[i][k] * values[k] * q[j][k];
  return a;
}

// Exact comparisons, so any change in how these constants are derived makes this test fail.
TEST(SymmetricEigenpairs, DerivedConstantsHaveTheirStatedValues) {
  EXPECT_EQ(diag_const::zero_threshold, 2.2250752631707766e-305);
  EXPECT_EQ(diag_const::skip_threshold, 4.9303982024999996e-34);
  EXPECT_EQ(diag_const::pivot_floor, 4.930398202499999e-30);
  EXPECT_EQ(diag_const::rescale_threshold, 2.215834351362157e275);
  EXPECT_EQ(diag_const::cluster_tolerance, 2.22045e-14);
  EXPECT_EQ(diag_const::component_floor, 2.22045e-18);
  EXPECT_EQ(diag_const::inv_eps, 4503591614312414.5);
}

TEST(SymmetricEigenpairs, DiagonalMatricesGiveSortedDiagonalAndUnitVectors) {
  const std::vector<std::vector<double>> diagonals = {
      {7.0}, {3.0, 1.0, 2.0}, {-5.0, 0.0, 7.0, 2.0}, {1e-3, -4e4, 2.5, 0.5, -1.0}};
  for (const auto& diag : diagonals) {
    const int n = static_cast<int>(diag.size());
    Full a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) a[i][i] = diag[i];
    const Eigen e = solve(a, 1, n);
    std::vector<double> sorted = diag;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 1; k <= n; ++k) {
      // The tolerance is scaled by 4e4, the largest magnitude among the diagonals.
      EXPECT_NEAR(e.values[k - 1], sorted[k - 1], 1e-12 * 4e4) << "n=" << n << " k=" << k;
      // The vector is the unit vector of the row holding that value.
      const int row = static_cast<int>(std::find(diag.begin(), diag.end(), sorted[k - 1]) - diag.begin()) + 1;
      EXPECT_NEAR(std::fabs(e.vec(row, k, n)), 1.0, 1e-12);
    }
    check_pairs(a, e, n, 1e-10);
  }
}

TEST(SymmetricEigenpairs, IdentityIsOneClusterWithOrthonormalVectors) {
  for (int n : {2, 3, 5}) {
    Full a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) a[i][i] = 1.0;
    const Eigen e = solve(a, 1, n);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(e.values[k], 1.0, 1e-14);
    check_pairs(a, e, n, 1e-13);
  }
}

TEST(SymmetricEigenpairs, ZeroMatrixGivesZerosAndIdentityColumns) {
  const int n = 4;
  Full a(n, std::vector<double>(n, 0.0));
  // Eigenpairs 2 and 3: the identity columns 2 and 3.
  const Eigen e = solve(a, 2, 2);
  EXPECT_EQ(e.values[0], 0.0);
  EXPECT_EQ(e.values[1], 0.0);
  for (int k = 1; k <= 2; ++k)
    for (int row = 1; row <= n; ++row) EXPECT_EQ(e.vec(row, k, n), row == k + 1 ? 1.0 : 0.0);
}

TEST(SymmetricEigenpairs, ScalingScalesValuesAndKeepsVectors) {
  const Full a = random_symmetric(6, 11);
  for (double factor : {1e-6, 3.0, 1e8}) {
    Full b = a;
    for (auto& row : b)
      for (double& x : row) x *= factor;
    const Eigen ea = solve(a, 1, 6), eb = solve(b, 1, 6);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_NEAR(eb.values[k - 1] / factor, ea.values[k - 1], 1e-12);
      double dot = 0.0;
      for (int i = 1; i <= 6; ++i) dot += ea.vec(i, k, 6) * eb.vec(i, k, 6);
      // Eigenvectors are fixed only up to sign, hence the absolute value of the dot product.
      EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12);
    }
  }
}

TEST(SymmetricEigenpairs, RepeatCallsAreIdenticalAndLeaveTheInputAlone) {
  // A spectrum with a cluster, so the pseudo-random restart is exercised.
  const Full a = with_spectrum({2.0, 2.0, 2.0, 5.0, -1.0}, 5);
  const std::vector<double> packed = pack(a);
  const std::vector<double> before = packed;
  std::vector<double> ev1(5), vec1(25), ev2(5), vec2(25);
  // Both calls read the same `packed`. The unchanged input and the bitwise-equal outputs show that
  // no state carries over between calls.
  symmetric_eigenpairs(5, packed, 1, 5, ev1, vec1);
  symmetric_eigenpairs(5, packed, 1, 5, ev2, vec2);
  EXPECT_EQ(packed, before);
  EXPECT_EQ(ev1, ev2);
  EXPECT_EQ(vec1, vec2);
}

TEST(SymmetricEigenpairs, RandomSymmetricMatricesHaveSmallResiduals) {
  for (int n : {2, 3, 6, 10, 25}) {
    const Full a = random_symmetric(n, 100 + n);
    check_pairs(a, solve(a, 1, n), n, 1e-12);
  }
}

TEST(SymmetricEigenpairs, ClusteredSpectrumGivesOrthonormalVectors) {
  // Sorted, this spectrum is -1, then four values of 2, then 5, which the index checks below
  // follow.
  const Full a = with_spectrum({2.0, 2.0, 2.0, 5.0, -1.0, 2.0}, 9);
  const Eigen e = solve(a, 1, 6);
  EXPECT_NEAR(e.values[0], -1.0, 1e-13);
  for (int k = 2; k <= 5; ++k) EXPECT_NEAR(e.values[k - 1], 2.0, 1e-13);
  EXPECT_NEAR(e.values[5], 5.0, 1e-13);
  check_pairs(a, e, 6, 1e-12);
}

TEST(SymmetricEigenpairs, SelectedRangeMatchesTheFullSolution) {
  const Full a = random_symmetric(8, 42);
  const Eigen all = solve(a, 1, 8);
  const Eigen some = solve(a, 3, 4);  // eigenpairs 3..6
  for (int k = 1; k <= 4; ++k) {
    // all.values[k + 1] is eigenpair k + 2 of the full solution, matching first = 3.
    EXPECT_NEAR(some.values[k - 1], all.values[k + 1], 1e-13);
    double dot = 0.0;
    for (int i = 1; i <= 8; ++i) dot += some.vec(i, k, 8) * all.vec(i, k + 2, 8);
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12);
  }
  check_pairs(a, some, 4, 1e-12);
}

}  // namespace
}  // namespace cg
