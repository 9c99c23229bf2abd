// Vector and internal-coordinate primitives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/primitives.hpp"

namespace cg {
namespace {

TEST(Primitives, DistanceIsEuclidean) {
  EXPECT_EQ(point_distance({1, 2, 3}, {4, 6, 3}), 5.0);
  EXPECT_EQ(point_distance({0, 0, 0}, {0, 0, 0}), 0.0);
}

TEST(Primitives, AngleIsDeviationFromStraightLineInSinglePrecisionPiDegrees) {
  EXPECT_EQ(turn_angle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), 0.0);
  // acos(0) / 3.141590118408203 * 180: a right angle reads slightly above 90.
  EXPECT_EQ(turn_angle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), 90.00007262766131);
  EXPECT_EQ(turn_angle({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), std::acos(0.0) / 3.141590118408203 * 180.0);
  // Reversal: the deviation is the full half turn, in the routine's pi.
  EXPECT_EQ(turn_angle({0, 0, 0}, {1, 0, 0}, {0, 0, 0}), std::acos(-1.0) / 3.141590118408203 * 180.0);
  // A bond angle of 120 degrees deviates by 60.
  EXPECT_NEAR(turn_angle({-1, 0, 0}, {0, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}), 60.0, 1e-4);
}

TEST(Primitives, AngleClampsCosineThatRoundingPushesPastOne) {
  // Collinear points whose raw cosine rounds above 1 must give 0, not NaN.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  int found = 0;
  for (int t = 0; t < 20000 && found < 5; ++t) {
    const Vec3 a{u(rng), u(rng), u(rng)}, d{u(rng), u(rng), u(rng)};
    const double s = 1.0 + std::abs(u(rng));
    const Vec3 b{a[0] + d[0], a[1] + d[1], a[2] + d[2]}, c{b[0] + s * d[0], b[1] + s * d[1], b[2] + s * d[2]};
    const Vec3 p = difference(b, a), q = difference(c, b);
    if (dot(p, q) / std::sqrt(dot(q, q) * dot(p, p)) <= 1.0) continue;
    ++found;
    EXPECT_EQ(turn_angle(a, b, c), 0.0);
  }
  EXPECT_GT(found, 0);
}

TEST(Primitives, DihedralSignAndPlanarCases) {
  EXPECT_EQ(dihedral({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}), -std::acos(0.0));
  EXPECT_EQ(dihedral({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, -1}), std::acos(0.0));
  EXPECT_EQ(dihedral({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}), 0.0);                // cis
  EXPECT_EQ(dihedral({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}), std::acos(-1.0));  // trans
}

TEST(Primitives, DihedralDoesNotClampItsCosine) {
  // Nearly planar cis arrangements where w1.w2 rounds above 1 give NaN.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  int found = 0;
  for (int t = 0; t < 200000 && found < 3; ++t) {
    const Vec3 p1{u(rng), u(rng), u(rng)}, p2{u(rng), u(rng), u(rng)}, p3{u(rng), u(rng), u(rng)};
    const double s = 0.5 + std::abs(u(rng));
    const Vec3 p4{p3[0] + s * (p1[0] - p2[0]), p3[1] + s * (p1[1] - p2[1]), p3[2] + s * (p1[2] - p2[2])};
    const Vec3 w1 = cross_product(difference(p2, p1), difference(p3, p2));
    const Vec3 w2 = cross_product(difference(p3, p2), difference(p4, p3));
    if (!(std::abs(dot(w1, w2)) > 1.0)) continue;
    ++found;
    EXPECT_TRUE(std::isnan(dihedral(p1, p2, p3, p4)));
  }
  EXPECT_GT(found, 0);
}

TEST(Primitives, CrossProducts) {
  const Vec3 c = cross_product({2, 0, 0}, {0, 3, 0});
  EXPECT_EQ(c, (Vec3{0, 0, 1}));
  EXPECT_EQ(crossnew({2, 0, 0}, {0, 3, 0}), (Vec3{0, 0, 6}));
  EXPECT_EQ(crossnew({1, 2, 3}, {2, 4, 6}), (Vec3{0, 0, 0}));
  const Vec3 parallel = cross_product({1, 2, 3}, {2, 4, 6});
  for (double x : parallel) EXPECT_TRUE(std::isnan(x));
  // The norm is computed once and divides each component.
  const Vec3 v = crossnew({1.1, 0.3, -2.0}, {0.7, 1.9, 0.4});
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  EXPECT_EQ(cross_product({1.1, 0.3, -2.0}, {0.7, 1.9, 0.4}), (Vec3{v[0] / len, v[1] / len, v[2] / len}));
}

TEST(Primitives, InvDihedralPlacesPointAtAngleAndDihedral) {
  const Vec3 p0{1.2, -0.4, 0.3}, p1{0.1, 0.2, -0.5}, p2{-0.3, 1.6, 0.1};
  struct Case {
    double theta, phi;
  };
  for (const Case cs : {Case{1.2217304972019767, 2.1642083307296174}, Case{0.5, -1.0}, Case{2.0, 3.0}}) {
    const Vec3 a = difference(p1, p0);
    Vec3 b = difference(p2, p1);
    const Vec3 out = inv_dihedral(a, b, cs.theta, cs.phi);
    // b is left normalised in place.
    EXPECT_NEAR(dot(b, b), 1.0, 1e-15);
    EXPECT_NEAR(dot(out, out), 1.0, 1e-15);
    const Vec3 p3{p2[0] + 1.5 * out[0], p2[1] + 1.5 * out[1], p2[2] + 1.5 * out[2]};
    EXPECT_NEAR(point_distance(p2, p3), 1.5, 1e-14);
    // Deviation from the previous bond's line is theta.
    EXPECT_NEAR(turn_angle(p1, p2, p3) * pi_single / 180.0, cs.theta, 1e-12);
    // ... and the dihedral p0-p1-p2-p3 is phi.
    EXPECT_NEAR(dihedral(p0, p1, p2, p3), cs.phi, 1e-12);
  }
}

TEST(Primitives, AxisIsOrthonormalAlongSecondBond) {
  const Vec3 p0{0, 0, 0}, p1{3.8, 0, 0}, p2{5.0, 3.6, 0};
  const Frame f = axis(p0, p1, p2);
  const Vec3 bond = normalized(difference(p2, p1));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.x[k], bond[k], 1e-15);
  EXPECT_NEAR(dot(f.x, f.y), 0.0, 1e-15);
  EXPECT_NEAR(dot(f.x, f.z), 0.0, 1e-15);
  EXPECT_NEAR(dot(f.y, f.z), 0.0, 1e-15);
  // y is normal to the plane of the points (here the xy plane).
  EXPECT_NEAR(std::abs(f.y[2]), 1.0, 1e-15);
  EXPECT_EQ(f.z[2], 0.0);
  // ch_ref rotates only: frame coordinates (1, 0, 0) give x itself.
  EXPECT_EQ(ch_ref(f, {1, 0, 0}), f.x);
  const Vec3 g = ch_ref(f, {0.5, -2.0, 1.25});
  for (int k = 0; k < 3; ++k) EXPECT_EQ(g[k], f.x[k] * 0.5 + f.y[k] * -2.0 + f.z[k] * 1.25);
}

}  // namespace
}  // namespace cg
