// Short-range term on hand-built work arrays: angle and dihedral bins, the
// table of each secondary-structure letter and the residues scored.
#include <gtest/gtest.h>

#include <limits>

#include "energy/short_range.hpp"
#include "support/traces.hpp"
#include "term_fixtures.hpp"

namespace cg {
namespace {

using namespace test;

// A quiet NaN stands for a missing angle or dihedral, which the term must skip rather than bin.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One case: the angle at residue 3, the dihedrals on either side of it, its letter, and the
// expected table indices p (preceding dihedral), a (angle) and q (following dihedral).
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
    // The other slots are filled so that none is left unset. Only residue 3 is scored, so these
    // values never reach the expected sum.
    for (int i = 1; i <= 5; ++i) w.ca_angle(i) = 100.0, w.ca_dihedral(i) = 60.0;
    w.ca_angle(3) = c.angle;
    w.ca_dihedral(2) = c.phi_before;
    w.ca_dihedral(3) = c.phi_after;
    double expected = 0.0;
    if (c.a != 0) {
      // 'H' and 'S' pick their own tables, and any other letter falls back to the loop table,
      // which matches the 'X' case.
      const Table<4>& e = c.ss == 'H'   ? tables().short_range_helix
                          : c.ss == 'S' ? tables().short_range_strand
                                        : tables().short_range_loop;
      // The first index, 7, is the type code given to residue 3 by residues_of.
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
    // Worked example for residue 3: the angle is 70 + 60 = 130 (bin 4), dihedral(2) is 25 (bin 2)
    // and dihedral(3) is 40 (bin 3), which gives helix(4, 2, 4, 3).
    w.ca_angle(i) = 70.0 + 20.0 * i;
    w.ca_dihedral(i) = -5.0 + 15.0 * i;
  }
  double expected = 0.0;
  // Each first index is the residue's type code. Residues 6 and 7 are 'H' but lie beyond n - 2 =
  // 5, so they add nothing.
  expected += tables().short_range_helix(4, 2, 4, 3);   // residue 3
  expected += tables().short_range_strand(5, 3, 5, 4);  // residue 4
  expected += tables().short_range_loop(6, 4, 6, 5);    // residue 5
  EXPECT_EQ(short_range_term(r, w, tables()), expected);
  // A four-residue prefix leaves the range 3..n-2 empty, so the term must be exactly zero.
  EXPECT_EQ(short_range_term(test::first_residues(r, 4), w, tables()), 0.0);
}

}  // namespace
}  // namespace cg
