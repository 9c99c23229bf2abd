#include "geometry/diag.hpp"

#include <algorithm>
#include <cmath>

namespace cg {

using namespace diag_const;

DiagWork::DiagWork(int n)
    : d(n + 1), e(n + 1), e2(n + 1), w(n + 1), p(n + 1), u(n + 1), q(n + 1), r(n + 1), m(n + 1),
      x(n + 1) {}

namespace {

// 1-based views of the packed matrix and the caller's arrays.
struct Packed {
  std::span<double> a;
  int n;
  double& operator()(int i, int j) { return a[packed_index(n, i, j)]; }
  // Symmetric read: element (i, j) of the full matrix.
  double sym(int i, int j) { return i <= j ? (*this)(i, j) : (*this)(j, i); }
};

// Number of eigenvalues of the tridiagonal matrix (d, e2) smaller than x.
int sturm_count(int n, const DiagWork& wk, double x) {
  int below = n;
  int k = 1;
  double q = wk.d[1] - x;
  while (true) {
    if (std::fabs(q) >= zero_threshold) {
      if (q >= 0.0) --below;
      if (k == n) break;
      q = (wk.d[k + 1] - x) - wk.e2[k] / q;
      ++k;
    } else {
      // A vanishing pivot: count it as non-negative and skip the next
      // index, whose pivot would be an infinite negative.
      --below;
      k += 2;
      if (k > n) break;
      q = wk.d[k] - x;
    }
  }
  return below;
}

// Solves the factored system in place on wk.x, rescaling the whole vector
// when a numerator grows beyond what a floored pivot may divide.
void back_substitute(int n, DiagWork& wk) {
  auto& x = wk.x;
  for (int j = n; j >= 1; --j) {
    auto numerator = [&] {
      double y = x[j];
      if (j + 1 <= n) y = y - wk.q[j] * x[j + 1];
      if (j + 2 <= n) y = y - wk.r[j] * x[j + 2];
      return y;
    };
    double y = numerator();
    // (An infinite numerator, possible only from non-finite input, is left
    // to propagate instead of being rescaled forever.)
    while (std::fabs(y) > rescale_threshold && std::isfinite(y)) {
      for (int k = 1; k <= n; ++k) x[k] = x[k] / rescale_threshold;
      y = numerator();
    }
    // The floor replaces the pivot for this division only: the stored
    // pivot must still equal e(j) where rows were interchanged, which the
    // refinement pass tests.
    const double pivot = std::fabs(wk.u[j]) < pivot_floor ? pivot_floor : wk.u[j];
    x[j] = y / pivot;
  }
}

}  // namespace

void symmetric_eigenpairs_in_place(int n, std::span<double> a_storage, int count, std::span<double> vec, DiagWork& wk,
           std::span<double> ev_storage, int offset) {
  Packed a{a_storage, n};
  auto ev = [&](int i) -> double& { return ev_storage[i - 1]; };
  auto v = [&](int row, int col) -> double& {
    return vec[static_cast<std::size_t>(col - 1) * n + (row - 1)];
  };
  const int packed_size = n * (n + 1) / 2;

  // 1. Clear the work vectors and the eigenvalues.
  for (auto* vecp : {&wk.d, &wk.e, &wk.e2, &wk.w, &wk.p, &wk.u, &wk.q, &wk.r, &wk.m, &wk.x})
    std::fill(vecp->begin(), vecp->end(), 0.0);
  for (int i = 1; i <= n; ++i) ev(i) = 0.0;

  // 2. The zero matrix has every vector as eigenvector: return the identity
  // columns.
  double amax = 0.0;
  for (int k = 0; k < packed_size; ++k) amax = std::max(amax, std::fabs(a_storage[k]));
  if (amax <= zero_threshold) {
    for (int k = 1; k <= count; ++k) {
      ev(k) = 0.0;
      for (int row = 1; row <= n; ++row) v(row, k) = 0.0;
      v(offset + k, k) = 1.0;
    }
    return;
  }

  // 3. Scale to unit Frobenius norm (off-diagonal elements stand for two
  // entries of the full matrix, hence the half weight of the diagonal).
  double sum = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      const double t = a(i, j) / amax;
      sum += (i == j) ? t * t * 0.5 : t * t;
    }
  const double scale = std::sqrt(2.0 * sum) * amax;
  const double inv_scale = 1.0 / scale;
  for (int k = 0; k < packed_size; ++k) a_storage[k] *= inv_scale;

  // 4. Householder reduction to tridiagonal form; reflection i is kept in
  // row i of the packed matrix.
  auto& d = wk.d;
  auto& e = wk.e;
  auto& w = wk.w;
  auto& p = wk.p;
  for (int i = 1; i <= n - 1; ++i) {
    e[i] = 0.0;
    d[i] = a(i, i);
    const double t = a(i, i + 1);
    double s = 0.0;
    for (int j = i + 2; j <= n; ++j) s += a(i, j) * a(i, j);
    if (s < skip_threshold) {
      e[i] = t;
      a(i, i + 1) = 0.0;
      continue;
    }
    const double r = std::sqrt(t * t + s);
    const double g = std::signbit(t) ? -1.0 : 1.0;
    w[i + 1] = std::sqrt((std::fabs(t) / r + 1.0) * 0.5);
    const double f = g / (2.0 * w[i + 1] * r);
    for (int j = i + 2; j <= n; ++j) w[j] = a(i, j) * f;
    for (int j = i + 1; j <= n; ++j) a(i, j) = w[j];
    e[i] = -g * r;
    for (int j = i + 1; j <= n; ++j) {
      double pj = 0.0;
      for (int k = i + 1; k <= n; ++k) pj += a.sym(j, k) * w[k];
      p[j] = pj;
    }
    double gamma = 0.0;
    for (int j = i + 1; j <= n; ++j) gamma += w[j] * p[j];
    for (int j = i + 1; j <= n; ++j) p[j] = p[j] - gamma * w[j];
    for (int j = i + 1; j <= n; ++j)
      for (int k = j; k <= n; ++k) {
        const double h = w[j] * p[k] + w[k] * p[j];
        a(j, k) = (a(j, k) - h) - h;
      }
  }
  d[n] = a(n, n);
  e[n] = 0.0;
  for (int i = 1; i <= n; ++i) wk.e2[i] = e[i] * e[i];

  // 5. Bisection on Sturm counts; ev doubles as the upper bounds. The scaled
  // eigenvalues lie in [-1, 1].
  const int wanted = offset + count;
  for (int i = 1; i <= wanted; ++i) ev(i) = 1.0;
  double lower = -1.0;
  for (int i = 1; i <= wanted; ++i) {
    double up = 1.0;
    for (int k = i; k <= wanted; ++k) up = std::min(up, ev(k));
    ev(i) = up;
    while (true) {
      const double mid = (ev(i) + lower) * 0.5;
      const double width = std::fabs(lower - ev(i));
      if (width < zero_threshold || width * inv_eps < std::fabs(mid)) break;
      const int below = sturm_count(n, wk, mid);
      if (below >= i) {
        ev(i) = mid;
        ev(std::min(below, wanted)) = mid;
      } else {
        lower = mid;
      }
    }
  }

  // 6. Keep the wanted ones.
  for (int k = 1; k <= count; ++k) ev(k) = ev(offset + k);

  // 7. Eigenvectors of the tridiagonal matrix by inverse iteration.
  auto& x = wk.x;
  long long seed = random_seed;
  int cluster = 0;
  for (int i = 1; i <= count; ++i) {
    const double lambda = ev(i);
    for (int j = 1; j <= n; ++j) x[j] = 1.0;
    if (i == 1 || std::fabs(ev(i - 1) - lambda) >= cluster_tolerance)
      cluster = 0;
    else
      ++cluster;

    // Factor T - lambda I by elimination with row interchanges.
    double uu = d[1] - lambda;
    double vv = e[1];
    for (int j = 1; j <= n - 1; ++j) {
      if (std::fabs(uu) <= std::fabs(e[j])) {
        wk.u[j] = e[j];
        wk.q[j] = d[j + 1] - lambda;
        wk.r[j] = e[j + 1];
        wk.m[j] = std::fabs(e[j]) > zero_threshold ? uu / e[j] : 1.0;
        uu = vv - wk.q[j] * wk.m[j];
        vv = -e[j + 1] * wk.m[j];
      } else {
        wk.u[j] = uu;
        wk.q[j] = vv;
        wk.r[j] = 0.0;
        wk.m[j] = e[j] / uu;
        uu = (d[j + 1] - lambda) - wk.m[j] * vv;
        vv = e[j + 1];
      }
    }
    wk.u[n] = uu;
    wk.q[n] = 0.0;
    wk.r[n] = 0.0;
    if (n >= 2) wk.r[n - 1] = 0.0;

    // Members of a cluster after the first start from pseudo-random vectors,
    // so that they do not all converge to the same direction.
    if (cluster != 0) {
      for (int j = 1; j <= n; ++j) {
        seed = (random_multiplier * seed) % random_modulus;
        x[j] = static_cast<double>(seed) / random_half_range - 1.0;
      }
    }

    back_substitute(n, wk);

    // One refinement: apply the stored elimination to the result, then solve
    // again.
    double t = x[1];
    for (int j = 1; j <= n - 1; ++j) {
      if (wk.u[j] == e[j]) {
        x[j] = x[j + 1];
        t = t - wk.m[j] * x[j + 1];
      } else {
        x[j] = t;
        t = x[j + 1] - wk.m[j] * t;
      }
    }
    x[n] = t;
    back_substitute(n, wk);

    for (int k = 1; k <= cluster; ++k) {
      double s = 0.0;
      for (int j = 1; j <= n; ++j) s += x[j] * v(j, i - k);
      for (int j = 1; j <= n; ++j) x[j] = x[j] - s * v(j, i - k);
    }

    double xm = 0.0;
    for (int j = 1; j <= n; ++j) xm = std::max(xm, std::fabs(x[j]));
    double ss = 0.0;
    for (int j = 1; j <= n; ++j) ss += (x[j] / xm) * (x[j] / xm);
    const double norm = std::sqrt(ss) * xm;
    for (int j = 1; j <= n; ++j) {
      x[j] = x[j] / norm;
      if (std::fabs(x[j]) < component_floor) x[j] = 0.0;
    }
    for (int j = 1; j <= n; ++j) v(j, i) = x[j];
  }

  // 8. Back transformation with the stored reflections, last first.
  for (int i = 1; i <= count; ++i) {
    for (int j = 1; j <= n; ++j) x[j] = v(j, i);
    for (int r = n - 2; r >= 1; --r) {
      double s = 0.0;
      for (int j = r + 1; j <= n; ++j) s += a(r, j) * x[j];
      for (int j = r + 1; j <= n; ++j) x[j] = (x[j] - a(r, j) * s) - a(r, j) * s;
    }
    double ss = 0.0;
    for (int j = 1; j <= n; ++j) ss += x[j] * x[j];
    const double norm = std::sqrt(ss);
    for (int j = 1; j <= n; ++j) v(j, i) = x[j] / norm;
  }

  // 9. Undo the scaling.
  for (int i = 1; i <= n; ++i) ev(i) *= scale;
}

void symmetric_eigenpairs(int n, std::span<const double> a, int first, int count, std::span<double> ev,
                          std::span<double> vec) {
  std::vector<double> copy(a.begin(), a.begin() + n * (n + 1) / 2);
  DiagWork work(n);
  symmetric_eigenpairs_in_place(n, copy, count, vec, work, ev, first - 1);
}

}  // namespace cg
