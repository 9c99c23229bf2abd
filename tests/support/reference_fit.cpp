/*
 * Superposes b onto a: the centroids of both sets are averaged, the rotation is taken from kabsch,
 * and the RMSD is measured by moving each point of b with apply_fit.
 */
#include "support/reference_fit.hpp"

#include <cmath>

#include "train/structural_alignment.hpp"

namespace cg::testing {

ReferenceFit reference_fit(const std::vector<Point>& a, const std::vector<Point>& b) {
  ReferenceFit fit;
  const double count = static_cast<double>(a.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    for (int c = 0; c < 3; ++c) {
      // Each coordinate is divided by the count as it is added, so the sums are the centroids
      // directly.
      fit.centre_a[c] += a[k][c] / count;
      fit.centre_b[c] += b[k][c] / count;
    }
  const RigidMotion m = kabsch(a, b);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) fit.rotation[i][j] = m.rotation[i][j];
  double sum = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const Point moved = apply_fit(fit, b[k]);
    for (int c = 0; c < 3; ++c) sum += (moved[c] - a[k][c]) * (moved[c] - a[k][c]);
  }
  // Root of the mean squared distance over all pairs after the fit.
  fit.rmsd = std::sqrt(sum / count);
  return fit;
}

Point apply_fit(const ReferenceFit& fit, const Point& p) {
  Point out{};
  for (int i = 0; i < 3; ++i) {
    out[i] = fit.centre_a[i];
    for (int j = 0; j < 3; ++j) out[i] += fit.rotation[i][j] * (p[j] - fit.centre_b[j]);
  }
  return out;
}

}  // namespace cg::testing
