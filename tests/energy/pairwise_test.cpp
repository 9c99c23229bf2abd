// Pairwise term on hand-built work arrays: distance bins, side-chain
// orientation and the order in which pairs are visited.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "energy/pairwise.hpp"
#include "support/traces.hpp"
#include "term_fixtures.hpp"

namespace cg {
namespace {

using namespace test;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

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
      expected += tables().pairwise(c.o1, c.t2, c.k);
      expected += tables().pairwise(c.o2, c.t1, c.k);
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
    const int ti = r(v.i).type, tj = r(v.j).type;
    expected += tables().pairwise(2 * ti, tj, v.k);
    expected += tables().pairwise(2 * tj - 1, ti, v.k);
  }
  EXPECT_EQ(pairwise_term(r, w, tables()), expected);
}

TEST(PairwiseTerm, TooShortChainsScoreZero) {
  const Structure r = residues_of({2, 3});
  WorkArrays w(2);
  EXPECT_EQ(pairwise_term(r, w, tables()), 0.0);
  EXPECT_EQ(pairwise_term(test::first_residues(r, 1), w, tables()), 0.0);
}

}  // namespace
}  // namespace cg
