#include "support/reference_fit.hpp"

#include <cmath>

namespace cg::testing {

namespace {

using Mat4 = std::array<std::array<double, 4>, 4>;

// Eigenvector of the largest eigenvalue of a symmetric 4 x 4 matrix by
// cyclic Jacobi sweeps.
std::array<double, 4> top_eigenvector(Mat4 m) {
  Mat4 v{};
  for (int i = 0; i < 4; ++i) v[i][i] = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += m[p][q] * m[p][q];
    if (off < 1e-40) break;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) {
        if (m[p][q] == 0.0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 4; ++k) {  // columns p, q
          const double mkp = m[k][p], mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        for (int k = 0; k < 4; ++k) {  // rows p, q
          const double mpk = m[p][k], mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (m[i][i] > m[best][best]) best = i;
  return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

}  // namespace

ReferenceFit reference_fit(const std::vector<Point>& a, const std::vector<Point>& b) {
  ReferenceFit fit;
  const double count = static_cast<double>(a.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    for (int c = 0; c < 3; ++c) {
      fit.centre_a[c] += a[k][c] / count;
      fit.centre_b[c] += b[k][c] / count;
    }
  // s[i][j] = sum of (b_i - cb_i)(a_j - ca_j)
  double s[3][3] = {};
  for (std::size_t k = 0; k < a.size(); ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] += (b[k][i] - fit.centre_b[i]) * (a[k][j] - fit.centre_a[j]);
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2], syx = s[1][0], syy = s[1][1], syz = s[1][2],
               szx = s[2][0], szy = s[2][1], szz = s[2][2];
  const Mat4 n = {{{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
                   {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
                   {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
                   {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}}};
  const auto q = top_eigenvector(n);
  const double q0 = q[0], qx = q[1], qy = q[2], qz = q[3];
  fit.rotation = {{{q0 * q0 + qx * qx - qy * qy - qz * qz, 2 * (qx * qy - q0 * qz), 2 * (qx * qz + q0 * qy)},
                   {2 * (qy * qx + q0 * qz), q0 * q0 - qx * qx + qy * qy - qz * qz, 2 * (qy * qz - q0 * qx)},
                   {2 * (qz * qx - q0 * qy), 2 * (qz * qy + q0 * qx), q0 * q0 - qx * qx - qy * qy + qz * qz}}};
  double sum = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const Point moved = apply_fit(fit, b[k]);
    for (int c = 0; c < 3; ++c) sum += (moved[c] - a[k][c]) * (moved[c] - a[k][c]);
  }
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
