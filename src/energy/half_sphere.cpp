/*
 * Computes, for each inner residue, smooth counts of the C-alpha neighbours in the half-sphere its
 * side chain points into and in the other half, then sums table values by type and counts.
 * half_sphere_counts must run first: it builds the side-chain directions and the up/down arrays
 * that half_sphere_energy bins.
 */
#include "energy/half_sphere.hpp"

#include <cmath>

#include "geometry/primitives.hpp"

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
    const Vec3 a = difference(ca(i), ca(i - 1)), b = difference(ca(i), ca(i + 1));
    // A zero-length bond (coincident C-alpha atoms) or a non-finite one fails these tests, and the
    // direction stays zero.
    if (!(dot(a, a) > 0.0) || !(dot(b, b) > 0.0)) continue;
    const Vec3 ua = normalized(a), ub = normalized(b);
    const Vec3 u{ua[0] + ub[0], ua[1] + ub[1], ua[2] + ub[2]};
    // Opposite unit vectors of a straight trace cancel. A zero direction gives cosine 0, so t =
    // 0.2/0.4 = 0.5, f = 0.5, and each half gets half.
    if (!(std::sqrt(dot(u, u)) > 1e-12)) continue;
    dir[static_cast<std::size_t>(i - 1)] = normalized(u);
  }
  // Residue i sees j at distance d along the unit vector e from i to j;
  // j sees i along -e.
  const auto add = [&](int i, double weight, double cosine) {
    // Residues 1 and n have no direction, so their shares are dropped, but they still count as
    // neighbours of the other residues.
    if (i < 2 || i > n - 1) return;
    const double f = half_sphere_step((cosine + half_sphere_split) / (2.0 * half_sphere_split));
    up[static_cast<std::size_t>(i - 1)] += weight * f;
    down[static_cast<std::size_t>(i - 1)] += weight * (1.0 - f);
  };
  const auto pair = [&](int i, int j, double d) {
    // For example, d = 11 gives t = 1 and full weight, d = 13 gives 0.5, and d = 15 gives 0.
    const double weight = half_sphere_step((half_sphere_reach + half_sphere_ramp - d) / (2.0 * half_sphere_ramp));
    // The d > 0 test keeps the division below from running on coincident atoms.
    if (!(weight > 0.0) || !(d > 0.0)) return;
    const Vec3 ij = difference(ca(j), ca(i));
    const Vec3 e{ij[0] / d, ij[1] / d, ij[2] / d};
    add(i, weight, dot(dir[static_cast<std::size_t>(i - 1)], e));
    add(j, weight, -dot(dir[static_cast<std::size_t>(j - 1)], e));
  };
  // The static_assert in the header ensures these lists reach every neighbour with nonzero weight.
  if (work.ca_pairs_complete && work.n == n) {
    for (int i = 1; i <= n; ++i)
      for (const auto& partner : work.ca_partners(i)) pair(i, partner.col, partner.value);
    return;
  }
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) pair(i, j, point_distance(ca(i), ca(j)));
}

double half_sphere_energy(const Structure& residues, const WorkArrays& work, const HalfSphereTable& table) {
  std::vector<double> up, down;
  half_sphere_counts(residues, work, up, down);
  double energy = 0.0;
  for (int i = 2; i <= residues.size() - 1; ++i) {
    const int t = residues(i).type;
    // Types outside 1..20 add nothing, since the table has no row for them.
    if (t < 1 || t > n_residue_types) continue;
    for_each_half_sphere_share(up[static_cast<std::size_t>(i - 1)], down[static_cast<std::size_t>(i - 1)],
                               [&](int u, int d, double share) { energy += share * table.at(t, u, d); });
  }
  return energy;
}

}  // namespace cg
