#include "energy/half_sphere.hpp"

#include <cmath>

#include "core/vec3.hpp"

namespace cg {

void half_sphere_counts(const Structure& residues, const WorkArrays& work, std::vector<double>& up,
                        std::vector<double>& down) {
  const int n = residues.size();
  up.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  down.assign(up.size(), 0.0);
  if (n < 3) return;
  const auto ca = [&](int i) -> const Vec3& { return residues(i).atom(slot_ca); };
  // Unit side-chain directions of residues 2..n-1 (index i - 1); zero where
  // the bisector vanishes (a straight trace), which shares every neighbour
  // half and half.
  std::vector<Vec3> dir(up.size(), Vec3{0.0, 0.0, 0.0});
  for (int i = 2; i <= n - 1; ++i) {
    Vec3 a = ca(i), b = ca(i);
    for (int k = 0; k < 3; ++k) {
      a[k] -= ca(i - 1)[k];
      b[k] -= ca(i + 1)[k];
    }
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (!(la > 0.0) || !(lb > 0.0)) continue;
    Vec3 u{a[0] / la + b[0] / lb, a[1] / la + b[1] / lb, a[2] / la + b[2] / lb};
    const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (!(lu > 1e-12)) continue;
    for (double& c : u) c /= lu;
    dir[static_cast<std::size_t>(i - 1)] = u;
  }
  // Residue i sees j at distance d along the unit vector e from i to j;
  // j sees i along -e.
  const auto add = [&](int i, double weight, double cosine) {
    if (i < 2 || i > n - 1) return;
    const double f = half_sphere_step((cosine + half_sphere_split) / (2.0 * half_sphere_split));
    up[static_cast<std::size_t>(i - 1)] += weight * f;
    down[static_cast<std::size_t>(i - 1)] += weight * (1.0 - f);
  };
  const auto pair = [&](int i, int j, double d) {
    const double weight = half_sphere_step((half_sphere_reach + half_sphere_ramp - d) / (2.0 * half_sphere_ramp));
    if (!(weight > 0.0) || !(d > 0.0)) return;
    const Vec3 &pi = ca(i), &pj = ca(j);
    const Vec3 e{(pj[0] - pi[0]) / d, (pj[1] - pi[1]) / d, (pj[2] - pi[2]) / d};
    const Vec3 &ui = dir[static_cast<std::size_t>(i - 1)], &uj = dir[static_cast<std::size_t>(j - 1)];
    add(i, weight, ui[0] * e[0] + ui[1] * e[1] + ui[2] * e[2]);
    add(j, weight, -(uj[0] * e[0] + uj[1] * e[1] + uj[2] * e[2]));
  };
  if (work.ca_pairs_complete && work.n == n) {
    for (int i = 1; i <= n; ++i)
      for (const auto& partner : work.ca_partners(i)) pair(i, partner.col, partner.value);
    return;
  }
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const Vec3 &pi = ca(i), &pj = ca(j);
      const double dx = pj[0] - pi[0], dy = pj[1] - pi[1], dz = pj[2] - pi[2];
      pair(i, j, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
}

double half_sphere_energy(const Structure& residues, const WorkArrays& work, const HalfSphereTable& table) {
  std::vector<double> up, down;
  half_sphere_counts(residues, work, up, down);
  double energy = 0.0;
  for (int i = 2; i <= residues.size() - 1; ++i) {
    const int t = residues(i).type;
    if (t < 1 || t > n_residue_types) continue;
    for_each_half_sphere_share(up[static_cast<std::size_t>(i - 1)], down[static_cast<std::size_t>(i - 1)],
                               [&](int u, int d, double share) { energy += share * table.at(t, u, d); });
  }
  return energy;
}

}  // namespace cg
