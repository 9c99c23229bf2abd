// Pairwise, hydrogen-bond, short-range and three-body terms on hand-built
// work arrays, with tables whose cells all differ so that a wrong cell or a
// different order of additions changes the expected double.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "energy/hbond_ca.hpp"
#include "energy/pairwise.hpp"
#include "energy/short_range.hpp"
#include "energy/three_body.hpp"
#include "support/distinct_tables.hpp"
#include "support/traces.hpp"

namespace cg {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Tables are large; one filled set serves every test of this file.
const EnergyTables& tables() {
  static const std::unique_ptr<EnergyTables> t = [] {
    auto p = std::make_unique<EnergyTables>();
    test::fill_distinct(p->e_pairwise, 0.0);
    test::fill_distinct(p->e_hbond_ca, 1000.0);
    test::fill_distinct(p->e_sr_h, 2000.0);
    test::fill_distinct(p->e_sr_s, 3000.0);
    test::fill_distinct(p->e_sr_l, 4000.0);
    test::fill_distinct(p->e_3body, 5000.0);
    return p;
  }();
  return *t;
}

Structure residues_of(const std::vector<int>& types) {
  Structure r(static_cast<int>(types.size()));
  for (std::size_t i = 0; i < types.size(); ++i) r.residues[i].res_type = types[i];
  return r;
}

// ---------------------------------------------------------------- pairwise

struct PairCase {
  const char* what;
  int t1, t2;
  double d;
  Vec3 dir1, dir2;
  int o1, o2, k;  // k = 0: the pair adds nothing
};

TEST(PairwiseTerm, OnePairBinsAndOrientation) {
  // n = 3 visits only the pair (1, 2); the vector from 1 to 2 is +x.
  const Vec3 px{1, 0, 0}, mx{-1, 0, 0}, py{0, 1, 0}, pz{0, 0, 1}, bad{nan, nan, nan};
  const PairCase cases[] = {
      {"0.0 in bin 1", 2, 5, 0.0, px, px, 3, 10, 1},
      {"below 2.0 in bin 1", 2, 5, 1.9999999, px, px, 3, 10, 1},
      {"2.0 opens bin 2", 2, 5, 2.0, px, px, 3, 10, 2},
      {"2.5 opens bin 3", 2, 5, 2.5, px, px, 3, 10, 3},
      {"7.5 opens bin 13", 2, 5, 7.5, px, px, 3, 10, 13},
      {"below 8.0 in bin 13", 2, 5, 7.999999, px, px, 3, 10, 13},
      {"8.0 opens bin 14", 2, 5, 8.0, px, px, 3, 10, 14},
      {"9.0 opens bin 15", 2, 5, 9.0, px, px, 3, 10, 15},
      {"14.999 in bin 20", 2, 5, 14.999, px, px, 3, 10, 20},
      {"15.0 adds nothing", 2, 5, 15.0, px, px, 0, 0, 0},
      {"infinite distance adds nothing", 2, 5, inf, px, px, 0, 0, 0},
      {"distance not a number adds nothing", 2, 5, nan, px, px, 0, 0, 0},
      {"i faces j, j faces away", 2, 5, 5.0, px, px, 3, 10, 8},
      {"i faces away, j faces i", 2, 5, 5.0, mx, mx, 4, 9, 8},
      {"dot exactly 0: away for i, facing for j", 2, 5, 5.0, py, pz, 4, 9, 8},
      {"direction not a number: away for i, facing for j", 2, 5, 5.0, bad, bad, 4, 9, 8},
      {"glycine pair at 5.0 reads (1, 1, 8) twice", 1, 1, 5.0, mx, px, 1, 1, 8},
      {"glycine is oriented type 1 whatever it faces", 1, 20, 3.0, px, mx, 1, 39, 4},
      {"highest type codes", 20, 19, 14.0, px, px, 39, 38, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Structure r = residues_of({c.t1, c.t2, 3});
    WorkArrays w(3);
    w.sc_dist(1, 2) = c.d;
    w.sc_unit(1, 2) = px;
    w.sc_dir(1) = c.dir1;
    w.sc_dir(2) = c.dir2;
    double expected = 0.0;
    if (c.k != 0) {
      expected += tables().e_pairwise(c.o1, c.t2, c.k);
      expected += tables().e_pairwise(c.o2, c.t1, c.k);
    }
    EXPECT_EQ(pairwise_term(r, w, tables()), expected);
  }
}

TEST(PairwiseTerm, VisitsPairsBelowTheLastResidueInOrder) {
  // Side chains all at right angles to every pair vector: i reads 2t, j 2t-1.
  const int n = 5;
  const Structure r = residues_of({2, 3, 4, 5, 6});
  WorkArrays w(n);
  for (int i = 1; i <= n; ++i) {
    w.sc_dir(i) = {0, 0, 1};
    for (int j = i + 1; j <= n; ++j) {
      // 3.1 .. 3.4 A for neighbours (bin 4), 6.1, 6.2 (bin 10), 9.1 (bin 15);
      // pairs with residue 5 are valid too but must not be read.
      w.sc_dist(i, j) = (j - i) * 3.0 + i * 0.1;
      w.sc_unit(i, j) = {1, 0, 0};
    }
  }
  struct Visit {
    int i, j, k;
  };
  const Visit visits[] = {{1, 2, 4}, {1, 3, 10}, {1, 4, 15}, {2, 3, 4}, {2, 4, 10}, {3, 4, 4}};
  double expected = 0.0;
  for (const auto& v : visits) {
    const int ti = r(v.i).res_type, tj = r(v.j).res_type;
    expected += tables().e_pairwise(2 * ti, tj, v.k);
    expected += tables().e_pairwise(2 * tj - 1, ti, v.k);
  }
  EXPECT_EQ(pairwise_term(r, w, tables()), expected);
}

TEST(PairwiseTerm, TooShortChainsScoreZero) {
  const Structure r = residues_of({2, 3});
  WorkArrays w(2);
  EXPECT_EQ(pairwise_term(r, w, tables()), 0.0);
  EXPECT_EQ(pairwise_term(test::first_residues(r, 1), w, tables()), 0.0);
}

// ------------------------------------------------------------ hydrogen bond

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
    expected += tables().e_hbond_ca(4, 13);
    expected += tables().e_hbond_ca(9, 1);
    if (!proline_at_6) expected += tables().e_hbond_ca(7, 7);
    EXPECT_EQ(hbond_ca_term(r, w, tables()), expected);
  }
}

TEST(HbondCaTerm, OnlyPairOfFourResiduesIsDonorFourAcceptorOne) {
  Structure r = residues_of({2, 2, 2, 2});
  WorkArrays w(4);
  spread_apart(r, w, 4);
  place_bond(r, w, 1, 4, {0, 1000, 0}, 0.0);
  EXPECT_EQ(hbond_ca_term(r, w, tables()), tables().e_hbond_ca(9, 1));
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

// --------------------------------------------------------------- short range

struct SrCase {
  const char* what;
  double angle, phi_before, phi_after;
  char ss;
  int p, a, q;  // a = 0: the residue adds nothing
};

TEST(ShortRangeTerm, OneResidueBins) {
  // n = 5 scores residue 3 alone, from ca_angle(3), ca_dihedral(2), ca_dihedral(3).
  const SrCase cases[] = {
      {"angle 50 in bin 1", 50.0, 30.0, 30.0, 'H', 3, 1, 3},
      {"angle just above 40 in bin 1", 40.000001, 30.0, 30.0, 'H', 3, 1, 3},
      {"angle 60 in bin 1", 60.0, 30.0, 30.0, 'H', 3, 1, 3},
      {"angle 80 opens bin 2", 80.0, 30.0, 30.0, 'H', 3, 2, 3},
      {"angle below 180 in bin 6", 179.999, 30.0, 30.0, 'H', 3, 6, 3},
      {"angle 40 adds nothing", 40.0, 30.0, 30.0, 'H', 0, 0, 0},
      {"angle 30 adds nothing", 30.0, 30.0, 30.0, 'H', 0, 0, 0},
      {"angle 180 adds nothing", 180.0, 30.0, 30.0, 'H', 0, 0, 0},
      {"angle not a number adds nothing", nan, 30.0, 30.0, 'H', 0, 0, 0},
      {"dihedral 0 in bin 1", 100.0, 0.0, 0.0, 'S', 1, 3, 1},
      {"dihedral 180 in bin 13", 100.0, 180.0, 180.0, 'S', 13, 3, 13},
      {"dihedral -0.5 in bin 24", 100.0, -0.5, -0.5, 'S', 24, 3, 24},
      {"dihedral 15 opens bin 2", 100.0, 15.0, -165.0, 'S', 2, 3, 14},
      {"dihedral just above -180 in bin 13", 100.0, -179.999, 165.0, 'S', 13, 3, 12},
      {"preceding and following dihedral keep their places", 100.0, 0.0, -0.5, 'L', 1, 3, 24},
      {"dihedral not a number adds nothing", 100.0, nan, 30.0, 'L', 0, 0, 0},
      {"following dihedral not a number adds nothing", 100.0, 30.0, nan, 'L', 0, 0, 0},
      {"dihedral beyond the table adds nothing", 100.0, 400.0, 30.0, 'L', 0, 0, 0},
      {"dihedral below the table adds nothing", 100.0, 30.0, -400.0, 'L', 0, 0, 0},
      {"any other letter reads the loop table", 100.0, 30.0, 30.0, 'X', 3, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Structure r = residues_of({1, 1, 7, 1, 1});
    r(3).ss = c.ss;
    WorkArrays w(5);
    for (int i = 1; i <= 5; ++i) w.ca_angle(i) = 100.0, w.ca_dihedral(i) = 60.0;
    w.ca_angle(3) = c.angle;
    w.ca_dihedral(2) = c.phi_before;
    w.ca_dihedral(3) = c.phi_after;
    double expected = 0.0;
    if (c.a != 0) {
      const Table<4>& e = c.ss == 'H' ? tables().e_sr_h : c.ss == 'S' ? tables().e_sr_s : tables().e_sr_l;
      expected += e(7, c.p, c.a, c.q);
    }
    EXPECT_EQ(short_range_term(r, w, tables()), expected);
  }
}

TEST(ShortRangeTerm, ScoresResiduesThreeToNMinusTwoInOrder) {
  const int n = 7;
  Structure r = residues_of({2, 3, 4, 5, 6, 8, 9});
  const char ss[] = "HHHSLHH";
  for (int i = 1; i <= n; ++i) r(i).ss = ss[i - 1];
  WorkArrays w(n);
  // Angles 90, 110, ... (bins 2, 3, ...); dihedrals 10, 25, 40, ... (bins 1, 2, 3, ...).
  for (int i = 1; i <= n; ++i) {
    w.ca_angle(i) = 70.0 + 20.0 * i;
    w.ca_dihedral(i) = -5.0 + 15.0 * i;
  }
  double expected = 0.0;
  expected += tables().e_sr_h(4, 2, 4, 3);  // residue 3
  expected += tables().e_sr_s(5, 3, 5, 4);  // residue 4
  expected += tables().e_sr_l(6, 4, 6, 5);  // residue 5
  EXPECT_EQ(short_range_term(r, w, tables()), expected);
  EXPECT_EQ(short_range_term(test::first_residues(r, 4), w, tables()), 0.0);
}

// ---------------------------------------------------------------- three-body

double e3(int x, int y, int z) {
  std::array<int, 3> t{x, y, z};
  std::sort(t.begin(), t.end());
  return tables().e_3body(t[0], t[1], t[2]);
}

TEST(ThreeBodyTerm, OneTripleCutOffAndTypeOrder) {
  // n = 6 examines the triple (1, 3, 5) alone.
  struct Case {
    const char* what;
    std::array<int, 3> types;
    double d13, d15, d35;
    bool counts;
  };
  const Case cases[] = {
      {"all at 7.5", {5, 2, 9}, 7.5, 7.5, 7.5, true},
      {"another order of the same types", {9, 5, 2}, 7.5, 7.5, 7.5, true},
      {"two equal types", {7, 7, 3}, 4.0, 5.0, 6.0, true},
      {"(1, 3) at 7.51", {5, 2, 9}, 7.51, 7.5, 7.5, false},
      {"(1, 5) at 7.51", {5, 2, 9}, 7.5, 7.51, 7.5, false},
      {"(3, 5) at 7.51", {5, 2, 9}, 7.5, 7.5, 7.51, false},
      {"a distance that is not a number is not beyond the cut-off", {20, 1, 14}, nan, nan, nan, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Structure r = residues_of({c.types[0], 1, c.types[1], 1, c.types[2], 1});
    WorkArrays w(6);
    for (int i = 1; i <= 6; ++i)
      for (int j = i + 1; j <= 6; ++j) w.sc_dist(i, j) = 3.0;  // all close; only (1, 3, 5) is a triple
    w.sc_dist(1, 3) = c.d13;
    w.sc_dist(1, 5) = c.d15;
    w.sc_dist(3, 5) = c.d35;
    const double expected = c.counts ? 0.0 + e3(c.types[0], c.types[1], c.types[2]) : 0.0;
    EXPECT_EQ(three_body_term(r, w, tables()), expected);
  }
  EXPECT_EQ(e3(5, 2, 9), tables().e_3body(2, 5, 9));
  EXPECT_EQ(e3(7, 7, 3), tables().e_3body(3, 7, 7));
}

TEST(ThreeBodyTerm, TriplesInLoopOrder) {
  const int n = 8;
  const std::vector<int> types{5, 2, 9, 7, 3, 11, 14, 20};
  const Structure r = residues_of(types);
  WorkArrays w(n);
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) w.sc_dist(i, j) = 1.0 + 0.5 * (j - i);  // all close
  struct Triple {
    int i, j, k;
  };
  const std::vector<Triple> all{{1, 3, 5}, {1, 3, 6}, {1, 3, 7}, {1, 4, 6}, {1, 4, 7},
                                {1, 5, 7}, {2, 4, 6}, {2, 4, 7}, {2, 5, 7}, {3, 5, 7}};
  auto sum = [&](const std::vector<Triple>& triples) {
    double e = 0.0;
    for (const auto& t : triples) e += e3(types[t.i - 1], types[t.j - 1], types[t.k - 1]);
    return e;
  };
  EXPECT_EQ(three_body_term(r, w, tables()), sum(all));

  // Far pairs remove every triple they belong to.
  w.sc_dist(1, 4) = 8.0;
  w.sc_dist(3, 7) = 8.0;
  const std::vector<Triple> left{{1, 3, 5}, {1, 3, 6}, {1, 5, 7}, {2, 4, 6}, {2, 4, 7}, {2, 5, 7}};
  EXPECT_EQ(three_body_term(r, w, tables()), sum(left));
  EXPECT_EQ(three_body_term(test::first_residues(r, 5), w, tables()), 0.0);
}

}  // namespace
}  // namespace cg
