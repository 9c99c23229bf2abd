/*
 * Computes the geometry primitives declared in the header that are not inline: a clamped turn
 * angle in degrees, an unclamped signed dihedral in radians, placement of a unit vector about an
 * axis, and a local orthonormal frame from three points. They build on the header's difference,
 * dot, normalized and cross_product, the last of which returns unit vectors. The angle-taking
 * inv_dihedral forwards to the PolarDirection overload, which normalises b in place.
 */
#include "geometry/primitives.hpp"

#include <cmath>

namespace cg {

double turn_angle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = difference(b, a), v = difference(c, b);
  double cosine = dot(u, v) / std::sqrt(dot(v, v) * dot(u, u));
  // Rounding can push the cosine of (anti)parallel bonds just past +-1.
  if (cosine >= 1.0)
    cosine = 1.0;
  else if (cosine <= -1.0)
    cosine = -1.0;
  // A straight path gives 0; a right-angle bend gives about 90, slightly above it because
  // pi_single is below pi.
  return std::acos(cosine) / pi_single * 180.0;
}

double dihedral(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) {
  const Vec3 b1 = difference(p2, p1), b2 = difference(p3, p2), b3 = difference(p4, p3);
  const Vec3 w1 = cross_product(b1, b2), w2 = cross_product(b2, b3);
  const double cosine = dot(w1, w2);  // not clamped: rounding past +-1 gives NaN
  // A zero s gives the positive angle.
  const double s = dot(w1, b3);
  return s >= 0.0 ? std::acos(cosine) : -std::acos(cosine);
}

PolarDirection::PolarDirection(double theta, double phi)
    : cos_theta(std::cos(theta)), sin_theta(std::sin(theta)), cos_phi(std::cos(phi)), sin_phi(std::sin(phi)) {}

Vec3 inv_dihedral(const Vec3& a, Vec3& b, double theta, double phi) {
  return inv_dihedral(a, b, PolarDirection(theta, phi));
}

Vec3 inv_dihedral(const Vec3& a, Vec3& b, const PolarDirection& direction) {
  b = normalized(b);
  const Vec3 e1 = cross_product(a, b);
  const Vec3 e2 = cross_product(e1, b);
  const double ct = direction.cos_theta, st = direction.sin_theta, cp = direction.cos_phi, sp = direction.sin_phi;
  Vec3 out;
  // b, e2 and e1 are mutually perpendicular unit vectors, so out has length one.
  for (int k = 0; k < 3; ++k) out[k] = b[k] * ct + e2[k] * st * cp + e1[k] * st * sp;
  return out;
}

Frame axis(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  Frame f;
  f.x = normalized(difference(p2, p1));
  const Vec3 t = normalized(difference(p1, p0));
  f.y = cross_product(f.x, t);
  // z = x cross y completes a right-handed frame.
  f.z = cross_product(f.x, f.y);
  return f;
}

}  // namespace cg
