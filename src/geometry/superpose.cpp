#include "geometry/superpose.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "geometry/diag.hpp"

namespace cg {

using namespace fit_const;

void determinant33(const Mat33& m, double& det) {
  det = m(1, 1) * (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) -
        m(1, 2) * (m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3)) +
        m(1, 3) * (m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2));
}

void zero_vector(std::span<double> v, int n) {
  for (int k = 1; k <= n; ++k) v[k - 1] = 0.0;
}

void dot_product(std::span<const double> a, std::span<const double> b, int n, double& s) {
  s = 0.0;
  for (int k = 1; k <= n; ++k) s += a[k - 1] * b[k - 1];
}

void add_scaled(std::span<double> a, std::span<const double> b, int n, double c) {
  for (int k = 1; k <= n; ++k) a[k - 1] = a[k - 1] + b[k - 1] * c;
}

void orthogonalise(std::span<double> a, std::span<const double> b, int n) {
  double s = 0.0;
  dot_product(a, b, n, s);
  add_scaled(a, b, n, -s);
}

void normalise_or_zero(std::span<double> v, int n) {
  double s = 0.0;
  for (int k = 1; k <= n; ++k) s += v[k - 1] * v[k - 1];
  if (s < zero_length2) {
    zero_vector(v, n);
    return;
  }
  const double f = 1.0 / std::sqrt(s);
  for (int k = 1; k <= n; ++k) v[k - 1] *= f;
}

void best_rotation(const Mat33& u, std::array<double, 3>& sigma, Mat33& r) {
  // W = transpose of U; its determinant decides the handedness.
  Mat33 w;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) w(i, j) = u(j, i);
  double det_w = 0.0;
  determinant33(w, det_w);

  // S = W^T W; its trace is the sum of squares of U.
  Mat33 s;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= 3; ++k) sum += w(k, i) * w(k, j);
      s(i, j) = sum;
    }
  const double trace = s(1, 1) + s(2, 2) + s(3, 3);
  if (trace < negligible_correlation) {
    sigma = {0.0, 0.0, 0.0};
    r = Mat33{};
    r(1, 1) = r(2, 2) = r(3, 3) = 1.0;
    return;
  }

  // Eigenvectors y_k of S (ascending eigenvalues) are the left singular
  // vectors; x_k = W y_k / sigma_k the right ones.
  const std::array<double, 6> packed = {s(1, 1), s(1, 2), s(1, 3), s(2, 2), s(2, 3), s(3, 3)};
  std::array<double, 3> mu{};
  Mat33 e;  // columns y_1, y_2, y_3
  symmetric_eigenpairs(3, packed, 1, 3, mu, e.v);

  for (int k = 0; k < 3; ++k) sigma[k] = std::sqrt(std::fabs(mu[k]));
  if (det_w < 0.0) sigma[0] = -sigma[0];

  std::array<std::array<double, 3>, 3> x{};  // x[k-1] is x_k
  for (int k = 1; k <= 3; ++k) {
    if (std::fabs(sigma[k - 1]) > zero_singular) {
      for (int i = 1; i <= 3; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= 3; ++j) sum += w(i, j) * e(j, k);
        x[k - 1][i - 1] = sum / sigma[k - 1];
      }
    } else {
      x[k - 1] = {0.0, 0.0, 0.0};
    }
  }
  double det_e = 0.0;
  determinant33(e, det_e);

  normalise_or_zero(x[2], 3);
  // All atoms on a line: any axis perpendicular to x_3 serves as x_2.
  if (std::fabs(sigma[1]) <= zero_singular) {
    x[1] = {0.0, 0.0, 1.0};
    orthogonalise(x[1], x[2], 3);
    double len2 = 0.0;
    dot_product(x[1], x[1], 3, len2);
    if (len2 < zero_singular) {
      x[1] = {0.0, 1.0, 0.0};
      orthogonalise(x[1], x[2], 3);
    }
  }
  normalise_or_zero(x[1], 3);
  // All atoms in a plane (or on a line): x_1 completes the frame with the
  // handedness that keeps the rotation proper.
  if (std::fabs(sigma[0]) <= zero_singular) {
    for (int k = 0; k < 3; ++k)
      x[0][k] = x[1][(k + 1) % 3] * x[2][(k + 2) % 3] - x[1][(k + 2) % 3] * x[2][(k + 1) % 3];
    if (det_e < 0.0)
      for (double& c : x[0]) c = -c;
  }
  normalise_or_zero(x[0], 3);

  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      r(i, j) = e(i, 1) * x[0][j - 1] + e(i, 2) * x[1][j - 1] + e(i, 3) * x[2][j - 1];
}

void least_squares_fit(std::span<const double> xa, std::span<const double> ya, std::span<const double> za,
                       std::span<double> xb, std::span<double> yb, std::span<double> zb, int nb,
                       std::span<const AtomPair> pairs, int npair) {
  // Without a pair the centroids are 0/0: leave B where it is.
  if (npair <= 0) return;
  auto a_at = [&](int k) { return std::array<double, 3>{xa[k - 1], ya[k - 1], za[k - 1]}; };
  auto b_at = [&](int k) { return std::array<double, 3>{xb[k - 1], yb[k - 1], zb[k - 1]}; };

  // The fit is unweighted: every pair weighs 1.0.
  constexpr double weight = 1.0;
  double total = 0.0;
  std::array<double, 3> ca{}, cb{};
  for (int p = 0; p < npair; ++p) {
    total += weight;
    const auto a = a_at(pairs[p].p1);
    const auto b = b_at(pairs[p].p2);
    for (int c = 0; c < 3; ++c) {
      ca[c] += weight * a[c];
      cb[c] += weight * b[c];
    }
  }
  for (int c = 0; c < 3; ++c) {
    ca[c] = ca[c] / total;
    cb[c] = cb[c] / total;
  }

  for (int k = 1; k <= nb; ++k) {
    xb[k - 1] -= cb[0];
    yb[k - 1] -= cb[1];
    zb[k - 1] -= cb[2];
  }

  Mat33 u;
  for (int p = 0; p < npair; ++p) {
    const auto a = a_at(pairs[p].p1);
    const auto b = b_at(pairs[p].p2);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) u(i, j) += weight * (a[i - 1] - ca[i - 1]) * b[j - 1];
  }

  std::array<double, 3> sigma{};
  Mat33 r;
  best_rotation(u, sigma, r);

  for (int k = 1; k <= nb; ++k) {
    const auto b = b_at(k);
    std::array<double, 3> moved{};
    for (int i = 1; i <= 3; ++i)
      moved[i - 1] = r(i, 1) * b[0] + r(i, 2) * b[1] + r(i, 3) * b[2] + ca[i - 1];
    xb[k - 1] = moved[0];
    yb[k - 1] = moved[1];
    zb[k - 1] = moved[2];
  }
}

void least_squares_fit_sized(std::span<const double> xa, std::span<const double> ya, std::span<const double> za,
            int /*na*/, std::span<double> xb, std::span<double> yb, std::span<double> zb, int nb,
            std::span<const AtomPair> pairs, int npair) {
  least_squares_fit(xa, ya, za, xb, yb, zb, nb, pairs, npair);
}

bool rmsd_selects(int method, int k, int n, int slot) {
  switch (method) {
    case 1:
      return true;
    case 2:  // backbone and CB; the terminal O may be swapped with OXT, so the
             // last residue gives only N, CA, C
      return k == n ? slot <= slot_c : slot <= slot_cb;
    case 3:
      return slot == slot_ca;
    default:
      throw RmsdMethodError();
  }
}

void protein_rmsd(const Structure& a, Structure& b, double& rmsd, int method,
                  int fit) {
  if (a.size() != b.size())
    throw std::invalid_argument("protein_rmsd: " + std::to_string(a.size()) + " and " +
                                std::to_string(b.size()) + " residues");
  const int n = a.size();
  // Collect every atom present in B with the same slot of A beside it.
  std::vector<double> xa, ya, za, xb, yb, zb;
  std::vector<AtomPair> pairs;
  // Residue and slot of each collected atom, for the write-back: a moved
  // coordinate could in principle land on the sentinel.
  std::vector<std::array<int, 2>> origin;
  const std::size_t reserve = static_cast<std::size_t>(n > 0 ? n : 0) * max_slots;
  for (auto* v : {&xa, &ya, &za, &xb, &yb, &zb}) v->reserve(reserve);
  origin.reserve(reserve);
  int m = 0;
  for (int k = 1; k <= n; ++k)
    for (int s = 1; s <= max_slots; ++s) {
      if (!b(k).has(s)) continue;
      ++m;
      origin.push_back({k, s});
      const Vec3& pb = b(k).atom(s);
      const Vec3& pa = a(k).atom(s);
      xb.push_back(pb[0]);
      yb.push_back(pb[1]);
      zb.push_back(pb[2]);
      xa.push_back(pa[0]);
      ya.push_back(pa[1]);
      za.push_back(pa[2]);
      if (rmsd_selects(method, k, n, s)) pairs.push_back({m, m});
    }
  const int npair = static_cast<int>(pairs.size());

  // No pair: there is nothing to compare and nothing to fit.
  if (npair == 0) {
    rmsd = std::numeric_limits<double>::quiet_NaN();
    return;
  }

  if (fit == 1) least_squares_fit_sized(xa, ya, za, m, xb, yb, zb, m, pairs, npair);

  double sum = 0.0;
  for (const AtomPair& p : pairs) {
    const double dx = xb[p.p2 - 1] - xa[p.p1 - 1];
    const double dy = yb[p.p2 - 1] - ya[p.p1 - 1];
    const double dz = zb[p.p2 - 1] - za[p.p1 - 1];
    sum += dx * dx + dy * dy + dz * dz;
  }
  rmsd = std::sqrt(sum / static_cast<double>(npair));

  if (fit == 1)
    for (int k = 1; k <= m; ++k) b(origin[k - 1][0]).atom(origin[k - 1][1]) = {xb[k - 1], yb[k - 1], zb[k - 1]};
}

}  // namespace cg
