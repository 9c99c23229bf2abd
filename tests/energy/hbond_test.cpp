// Hydrogen-bond term on hand-built backbones: angle and distance bins,
// donors, acceptors and sequence separation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "energy/hbond_ca.hpp"
#include "support/traces.hpp"
#include "term_fixtures.hpp"

namespace cg {
namespace {

using namespace test;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(HbondCaTerm, AngleBins) {
  struct Case {
    double theta;
    int bin;
  };
  const Case cases[] = {{0.0, 1},    {4.999, 1},   {5.0, 2},  {62.0, 13}, {84.999, 17}, {85.0, 18},
                        {87.0, 18},  {90.0, 18},   {90.00007262766131, 18}, {179.0, 18},
                        {inf, 18},   {nan, 0},     {-5.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(hbond_angle_bin(c.theta), c.bin) << "theta " << c.theta;
}

TEST(HbondCaTerm, DistanceBins) {
  const double d0 = 3.299999952316284, w = 0.10000000149011612;
  struct Case {
    double d;
    int bin;
  };
  const Case cases[] = {
      {0.0, 1},     {3.1, 1},          {d0, 1},  {3.3, 1},  {3.35, 1},   {d0 + 1.5 * w, 2},
      {4.13, 9},    {d0 + 13.5 * w, 14}, {d0 + 14.5 * w, 15}, {6.0, 15}, {inf, 15}, {-inf, 1}, {nan, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(hbond_distance_bin(c.d), c.bin) << "d " << c.d;
}

// Every backbone atom of residues 1..n far from every other one, so that only
// the bonds placed afterwards can form.
void spread_apart(Structure& r, WorkArrays& w, int n) {
  for (int i = 1; i <= n; ++i) {
    r(i).atom(slot_n) = {100.0 * i, 0, 0};
    r(i).atom(slot_c) = {100.0 * i, 50, 0};
    r(i).atom(slot_o) = {100.0 * i, 100, 0};
    w.amide_h(i) = {100.0 * i, 150, 0};
  }
}

// Places the acceptor's C and O and the donor's N and H of one hydrogen bond
// around `at`: the C=O bond along +x, the N 2.9 A from the O at a deviation
// of theta_deg from the straight line, and the H on the N->O line 1.0 A from
// the N.
void place_bond(Structure& r, WorkArrays& w, int acceptor, int donor, Vec3 at, double theta_deg) {
  const double t = theta_deg * 3.141592653589793 / 180.0;
  const Vec3 o = at, c{at[0] - 1.23, at[1], at[2]};
  const Vec3 n_atom{o[0] + 2.9 * std::cos(t), o[1] + 2.9 * std::sin(t), o[2]};
  r(acceptor).atom(slot_c) = c;
  r(acceptor).atom(slot_o) = o;
  r(donor).atom(slot_n) = n_atom;
  w.amide_h(donor) = {n_atom[0] + (o[0] - n_atom[0]) / 2.9, n_atom[1] + (o[1] - n_atom[1]) / 2.9,
                      n_atom[2] + (o[2] - n_atom[2]) / 2.9};
}

TEST(HbondCaTerm, DonorsAcceptorsAndSequenceSeparation) {
  const int n = 7;
  for (const bool proline_at_6 : {false, true}) {
    SCOPED_TRACE(proline_at_6 ? "proline at 6" : "no proline");
    Structure r = residues_of({2, 2, 2, 2, 2, proline_at_6 ? 20 : 2, 2});
    WorkArrays w(n);
    spread_apart(r, w, n);
    place_bond(r, w, 2, 5, {0, 1000, 0}, 0.0);    // N-C 4.13 A: bins (9, 1)
    place_bond(r, w, 5, 2, {0, 2000, 0}, 62.0);   // N-C 3.64 A: bins (4, 13)
    place_bond(r, w, 1, 3, {0, 3000, 0}, 10.0);   // only two apart: skipped
    place_bond(r, w, 3, 6, {0, 4000, 0}, 32.0);   // N-C 4.00 A: bins (7, 7), unless 6 is proline
    place_bond(r, w, 7, 4, {0, 5000, 0}, 20.0);   // acceptor n: skipped
    place_bond(r, w, 4, 1, {0, 6000, 0}, 20.0);   // donor 1: skipped

    // Donors in increasing order, then acceptors: (2 <- 5), (5 <- 2), (6 <- 3).
    double expected = 0.0;
    expected += tables().hbond(4, 13);
    expected += tables().hbond(9, 1);
    if (!proline_at_6) expected += tables().hbond(7, 7);
    EXPECT_EQ(hbond_ca_term(r, w, tables()), expected);
  }
}

TEST(HbondCaTerm, OnlyPairOfFourResiduesIsDonorFourAcceptorOne) {
  Structure r = residues_of({2, 2, 2, 2});
  WorkArrays w(4);
  spread_apart(r, w, 4);
  place_bond(r, w, 1, 4, {0, 1000, 0}, 0.0);
  EXPECT_EQ(hbond_ca_term(r, w, tables()), tables().hbond(9, 1));
  EXPECT_EQ(hbond_ca_term(test::first_residues(r, 3), w, tables()), 0.0);
}

TEST(HbondCaTerm, BondWithoutAnAngleAddsNothing) {
  // The amide H and N of the donor coincide with the acceptor O: every
  // distance test passes and both angles are not numbers, which no cut-off
  // rejects. Such a bond has no table cell.
  Structure r = residues_of({2, 2, 2, 2});
  WorkArrays w(4);
  spread_apart(r, w, 4);
  r(1).atom(slot_c) = {-1.23, 0, 0};
  r(1).atom(slot_o) = {0, 0, 0};
  r(4).atom(slot_n) = {0, 0, 0};
  w.amide_h(4) = {0, 0, 0};
  EXPECT_EQ(hbond_ca_term(r, w, tables()), 0.0);
}

}  // namespace
}  // namespace cg
