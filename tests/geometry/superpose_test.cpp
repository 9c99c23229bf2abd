#include "geometry/superpose.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "support/reference_fit.hpp"

namespace cg {
namespace {

using testing::Point;

// A chain of n residues of the given types with every slot of the type
// present, at pseudo-random positions along a rough helix.
Structure make_chain(const std::vector<int>& types, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> jitter(-1.5, 1.5);
  Structure r(static_cast<int>(types.size()));
  for (int i = 1; i <= static_cast<int>(types.size()); ++i) {
    r(i).type = types[i - 1];
    for (int k = 1; k <= max_slots; ++k) r(i).atom(k) = {missing, 0.0, 0.0};
    const double t = 1.745 * i;
    const Vec3 ca = {2.3 * std::cos(t), 2.3 * std::sin(t), 1.5 * i};
    for (int k = 1; k <= atoms_per_res(types[i - 1]); ++k)
      r(i).atom(k) = {ca[0] + jitter(gen), ca[1] + jitter(gen), ca[2] + jitter(gen)};
    r(i).atom(slot_ca) = ca;
  }
  return r;
}

// Rotation about a unit axis by an angle, row-major.
std::array<std::array<double, 3>, 3> rotation(Vec3 axis, double angle) {
  const double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& c : axis) c /= norm;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double x = axis[0], y = axis[1], z = axis[2];
  return {{{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
           {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
           {t * x * z - s * y, t * y * z + s * x, t * z * z + c}}};
}

// Applies p -> R p + shift to every present atom of residues 1..n.
void move(Structure& r, int n, const std::array<std::array<double, 3>, 3>& rot, const Vec3& shift) {
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= max_slots; ++k) {
      if (!r(i).has(k)) continue;
      const Vec3 p = r(i).atom(k);
      for (int a = 0; a < 3; ++a)
        r(i).atom(k)[a] = rot[a][0] * p[0] + rot[a][1] * p[1] + rot[a][2] * p[2] + shift[a];
    }
}

double max_difference(const Structure& a, const Structure& b, int n) {
  double worst = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= max_slots; ++k) {
      if (!b(i).has(k)) continue;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(a(i).atom(k)[c] - b(i).atom(k)[c]));
    }
  return worst;
}

const std::vector<int> kTypes = {2, 1, 13, 18, 20, 6, 5, 14, 9, 16, 3, 12};

TEST(ProteinRmsd, IdenticalCopiesGiveZero) {
  const int n = static_cast<int>(kTypes.size());
  const Structure a = make_chain(kTypes, 1);
  for (int method : {1, 2, 3}) {
    Structure b = a;
    double rmsd = -1.0;
    protein_rmsd(a, b, rmsd, method, 0);
    EXPECT_EQ(rmsd, 0.0);
    protein_rmsd(a, b, rmsd, method, 1);
    EXPECT_LT(rmsd, 1e-12);
    EXPECT_LT(max_difference(a, b, n), 1e-12);
  }
}

TEST(ProteinRmsd, RotatedAndTranslatedCopyFitsBackToZero) {
  const int n = static_cast<int>(kTypes.size());
  const Structure a = make_chain(kTypes, 2);
  for (int method : {1, 2, 3}) {
    for (double angle : {0.3, 2.0, 3.14159}) {
      Structure b = a;
      move(b, n, rotation({1.0, -2.0, 0.5}, angle), {12.0, -7.5, 30.0});
      double before = 0.0, after = 0.0;
      Structure unmoved = b;
      protein_rmsd(a, unmoved, before, method, 0);
      EXPECT_GT(before, 1.0);
      EXPECT_EQ(max_difference(b, unmoved, n), 0.0);  // fit 0 leaves b alone
      protein_rmsd(a, b, after, method, 1);
      EXPECT_LT(after, 1e-10) << "method " << method << " angle " << angle;
      // Every present atom moved, the unpaired ones too.
      EXPECT_LT(max_difference(a, b, n), 1e-10);
    }
  }
}

// The rotation that superposition applied, recovered from the moved copy
// of three non-collinear atoms: orthonormal with determinant +1.
void expect_proper(const Mat33& r) {
  double det = 0.0;
  determinant33(r, det);
  EXPECT_NEAR(det, 1.0, 1e-12);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double dot = 0.0;
      for (int k = 1; k <= 3; ++k) dot += r(k, i) * r(k, j);
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12);
    }
}

// Correlation matrix u(i, j) = sum (a_i - ca_i) (b_j - cb_j), as the fit forms it.
Mat33 correlation(const std::vector<Point>& a, const std::vector<Point>& b) {
  Point ca{}, cb{};
  for (std::size_t k = 0; k < a.size(); ++k)
    for (int c = 0; c < 3; ++c) {
      ca[c] += a[k][c] / a.size();
      cb[c] += b[k][c] / b.size();
    }
  Mat33 u;
  for (std::size_t k = 0; k < a.size(); ++k)
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) u(i, j) += (a[k][i - 1] - ca[i - 1]) * (b[k][j - 1] - cb[j - 1]);
  return u;
}

// Runs least_squares_fit_sized on two point lists paired one to one and returns the RMSD.
double fit_points(const std::vector<Point>& a, std::vector<Point> b) {
  const int m = static_cast<int>(a.size());
  std::vector<double> xa, ya, za, xb, yb, zb;
  std::vector<AtomPair> pairs;
  for (int k = 0; k < m; ++k) {
    xa.push_back(a[k][0]), ya.push_back(a[k][1]), za.push_back(a[k][2]);
    xb.push_back(b[k][0]), yb.push_back(b[k][1]), zb.push_back(b[k][2]);
    pairs.push_back({k + 1, k + 1});
  }
  least_squares_fit_sized(xa, ya, za, m, xb, yb, zb, m, pairs, m);
  double sum = 0.0;
  for (int k = 0; k < m; ++k)
    sum += (xb[k] - xa[k]) * (xb[k] - xa[k]) + (yb[k] - ya[k]) * (yb[k] - ya[k]) + (zb[k] - za[k]) * (zb[k] - za[k]);
  return std::sqrt(sum / m);
}

TEST(Superposition, MirrorImageGetsAProperRotationAndStaysApart) {
  const int n = static_cast<int>(kTypes.size());
  const Structure a = make_chain(kTypes, 3);
  Structure b = a;
  move(b, n, {{{-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}, {0.0, 0.0, 0.0});
  double rmsd = 0.0;
  protein_rmsd(a, b, rmsd, 3, 1);
  EXPECT_GT(rmsd, 0.5);

  std::vector<Point> pa, pb;
  for (int i = 1; i <= n; ++i) {
    pa.push_back(a(i).atom(slot_ca));
    pb.push_back({-a(i).atom(slot_ca)[0], a(i).atom(slot_ca)[1], a(i).atom(slot_ca)[2]});
  }
  std::array<double, 3> sigma{};
  Mat33 r;
  best_rotation(correlation(pa, pb), sigma, r);
  expect_proper(r);
  EXPECT_LT(sigma[0], 0.0);  // the smallest singular value carries det < 0
  // The best proper rotation, by an independent solver.
  EXPECT_NEAR(rmsd, testing::reference_fit(pa, pb).rmsd, 1e-9);
}

struct DegenerateCase {
  const char* name;
  std::vector<Point> points;
};

TEST(Superposition, PlanarAndLinearSetsFitWithProperRotations) {
  const DegenerateCase cases[] = {
      {"plane", {{0, 0, 0}, {3, 0, 0}, {0, 2, 0}, {4, 5, 0}, {-1, 3, 0}}},
      {"line", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {-2, -2, -2}}},
      {"line along z", {{0, 0, 0}, {0, 0, 1}, {0, 0, 4}}},
      {"line along x", {{1, 0, 0}, {2, 0, 0}, {5, 0, 0}}},
  };
  const auto rot = rotation({0.3, 1.0, -0.7}, 1.1);
  for (const auto& c : cases) {
    // Rotated and shifted copy, and (for the plane) its mirror image, which a
    // proper rotation can undo by turning the plane over.
    for (bool mirror : {false, true}) {
      std::vector<Point> b;
      for (const Point& p : c.points) {
        const Point q = {mirror ? -p[0] : p[0], p[1], p[2]};
        Point moved{};
        for (int i = 0; i < 3; ++i) moved[i] = rot[i][0] * q[0] + rot[i][1] * q[1] + rot[i][2] * q[2] + 5.0 * i;
        b.push_back(moved);
      }
      std::array<double, 3> sigma{};
      Mat33 r;
      best_rotation(correlation(c.points, b), sigma, r);
      expect_proper(r);
      EXPECT_LT(fit_points(c.points, b), 1e-9) << c.name << (mirror ? " mirrored" : "");
    }
  }
}

TEST(Superposition, NegligibleCorrelationGivesTheIdentity) {
  std::array<double, 3> sigma{1, 1, 1};
  Mat33 r, u;
  u(1, 2) = 1e-4;  // sum of squares 1e-8, below the limit
  best_rotation(u, sigma, r);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(r(i, j), i == j ? 1.0 : 0.0);
  EXPECT_EQ(sigma, (std::array<double, 3>{0.0, 0.0, 0.0}));
  // A single pair is only translated.
  EXPECT_EQ(fit_points({{1, 2, 3}}, {{-4, 0, 9}}), 0.0);
}

struct MethodCase {
  int method;
  int residue;  // residue of the displaced atom (of 3)
  int slot;
  double expected;  // rmsd without fit after a 1.0 A shift of that atom
};

TEST(ProteinRmsd, MethodsSelectTheirAtoms) {
  // ALA, SER, ALA: 5 + 6 + 5 atoms. Method 1 pairs 16, method 2 pairs
  // 5 + 5 + 3 = 13 (no OG, and only N, CA, C of the last residue), method 3
  // pairs the 3 CAs.
  const MethodCase cases[] = {
      {1, 3, slot_o, std::sqrt(1.0 / 16)}, {2, 3, slot_o, 0.0},  {2, 3, slot_c, std::sqrt(1.0 / 13)},
      {2, 2, 6, 0.0},                      {2, 2, slot_cb, std::sqrt(1.0 / 13)},
      {3, 2, slot_cb, 0.0},                {3, 3, slot_ca, std::sqrt(1.0 / 3)},
  };
  const Structure a = make_chain({2, 6, 2}, 4);
  for (const auto& c : cases) {
    Structure b = a;
    b(c.residue).atom(c.slot)[1] += 1.0;
    double rmsd = -1.0;
    protein_rmsd(a, b, rmsd, c.method, 0);
    EXPECT_NEAR(rmsd, c.expected, 1e-15) << "method " << c.method << " residue " << c.residue << " slot " << c.slot;
  }
}

TEST(ProteinRmsd, AbsenceIsDecidedByTheMovedCopy) {
  const Structure a = make_chain({2, 6, 2}, 5);
  // Absent in b: neither compared nor moved.
  Structure b = a;
  b(2).atom(6) = {missing, -3.0, 4.0};
  move(b, 3, rotation({0, 0, 1}, 0.5), {1, 2, 3});
  double rmsd = -1.0;
  protein_rmsd(a, b, rmsd, 1, 1);
  EXPECT_LT(rmsd, 1e-10);
  EXPECT_EQ(b(2).atom(6), (Vec3{missing, -3.0, 4.0}));

  // Absent in a only: compared with the sentinel coordinates a holds.
  Structure a2 = a;
  a2(1).atom(slot_cb) = {missing, 0.0, 0.0};
  Structure b2 = a;
  protein_rmsd(a2, b2, rmsd, 1, 0);
  EXPECT_GT(rmsd, 1000.0);
}

TEST(ProteinRmsd, NoSelectedPairGivesNotANumberAndLeavesTheCopy) {
  const Structure a = make_chain({2, 6, 2}, 6);
  Structure b = a;
  for (int i = 1; i <= 3; ++i) b(i).atom(slot_ca)[0] = missing;
  const Structure before = b;
  double rmsd = 0.0;
  protein_rmsd(a, b, rmsd, 3, 1);
  EXPECT_TRUE(std::isnan(rmsd));
  EXPECT_EQ(max_difference(before, b, 3), 0.0);
  const Structure none;
  Structure none_moved;
  protein_rmsd(none, none_moved, rmsd, 1, 1);
  EXPECT_TRUE(std::isnan(rmsd));
  // Copies of different lengths are no copies of one structure.
  EXPECT_THROW(protein_rmsd(a, none_moved, rmsd, 3, 0), std::invalid_argument);
}

TEST(ProteinRmsd, UnknownMethodIsRejectedAtTheFirstAtom) {
  const Structure a = make_chain({2, 6, 2}, 7);
  Structure b = a;
  double rmsd = 0.0;
  for (int method : {0, 4, -1}) {
    try {
      protein_rmsd(a, b, rmsd, method, 1);
      ADD_FAILURE() << "method " << method << " accepted";
    } catch (const RmsdMethodError& e) {
      EXPECT_STREQ(e.what(), "error select rmsd method!");
    }
  }
  // With no atom present in b the method is never looked at.
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= max_slots; ++k) b(i).atom(k)[0] = missing;
  protein_rmsd(a, b, rmsd, 9, 1);
  EXPECT_TRUE(std::isnan(rmsd));
}

TEST(VectorHelpers, SmallRoutines) {
  Mat33 m;
  m(1, 1) = 2, m(1, 2) = 1, m(2, 2) = 3, m(3, 1) = 1, m(3, 3) = 4;
  double det = 0.0;
  determinant33(m, det);
  EXPECT_EQ(det, 24.0);  // 2*(3*4) - 1*(0*4 - 1*0)

  std::array<double, 3> v = {3.0, 4.0, 0.0};
  normalise_or_zero(v, 3);
  EXPECT_EQ(v, (std::array<double, 3>{0.6000000000000001, 0.8, 0.0}));
  std::array<double, 3> tiny = {1e-6, 2e-6, 0.0};  // squared length 5e-12, below the limit
  normalise_or_zero(tiny, 3);
  EXPECT_EQ(tiny, (std::array<double, 3>{0.0, 0.0, 0.0}));

  std::array<double, 3> a = {1.0, 2.0, 3.0};
  const std::array<double, 3> unit = {0.0, 1.0, 0.0};
  orthogonalise(a, unit, 3);
  EXPECT_EQ(a, (std::array<double, 3>{1.0, 0.0, 3.0}));
  double s = 0.0;
  dot_product(a, a, 3, s);
  EXPECT_EQ(s, 10.0);
  add_scaled(a, unit, 3, 2.5);
  EXPECT_EQ(a, (std::array<double, 3>{1.0, 2.5, 3.0}));
  zero_vector(a, 2);
  EXPECT_EQ(a, (std::array<double, 3>{0.0, 0.0, 3.0}));
}

TEST(Superposition, AgreesWithAnIndependentSolverOnRandomSets) {
  std::mt19937 gen(17);
  std::normal_distribution<double> g(0.0, 5.0);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<Point> a, b;
    for (int k = 0; k < 4 + trial; ++k) {
      a.push_back({g(gen), g(gen), g(gen)});
      b.push_back({g(gen), g(gen), g(gen)});
    }
    EXPECT_NEAR(fit_points(a, b), testing::reference_fit(a, b).rmsd, 1e-9) << "trial " << trial;
  }
}

}  // namespace
}  // namespace cg
