// Three-body term on hand-built side-chain distances: the cut-off, the
// order of the types in the table and the triples visited.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "energy/three_body.hpp"
#include "support/traces.hpp"
#include "term_fixtures.hpp"

namespace cg {
namespace {

using namespace test;

// Used for all three distances of one case; such a triple is expected to count, as a comparison
// with not-a-number is false.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Sorts the types so the table is read smallest type first: types (5, 2, 9) read three_body(2, 5,
// 9), whatever order the chain holds them in.
double e3(int x, int y, int z) {
  std::array<int, 3> t{x, y, z};
  std::sort(t.begin(), t.end());
  return tables().three_body(t[0], t[1], t[2]);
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
    // Scored types sit at residues 1, 3 and 5; the even residues take type 1 as filler.
    const Structure r = residues_of({c.types[0], 1, c.types[1], 1, c.types[2], 1});
    WorkArrays w(6);
    for (int i = 1; i <= 6; ++i)
      for (int j = i + 1; j <= 6; ++j) w.sc_dist(i, j) = 3.0;  // all close; only (1, 3, 5) is a triple
    w.sc_dist(1, 3) = c.d13;
    w.sc_dist(1, 5) = c.d15;
    w.sc_dist(3, 5) = c.d35;
    // A triple that counts adds exactly its one table cell; any distance beyond the cut-off leaves
    // zero.
    const double expected = c.counts ? 0.0 + e3(c.types[0], c.types[1], c.types[2]) : 0.0;
    EXPECT_EQ(three_body_term(r, w, tables()), expected);
  }
  EXPECT_EQ(e3(5, 2, 9), tables().three_body(2, 5, 9));
  EXPECT_EQ(e3(7, 7, 3), tables().three_body(3, 7, 7));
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
  // Every triple with gaps of at least two and a last member no higher than 7; residue 8 ends none
  // of them.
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
  // Drops (1, 4, 6), (1, 4, 7), (1, 3, 7) and (3, 5, 7), leaving six of the ten.
  w.sc_dist(3, 7) = 8.0;
  const std::vector<Triple> left{{1, 3, 5}, {1, 3, 6}, {1, 5, 7}, {2, 4, 6}, {2, 4, 7}, {2, 5, 7}};
  EXPECT_EQ(three_body_term(r, w, tables()), sum(left));
  // With five residues no triple fits the pattern above, so the sum is zero.
  EXPECT_EQ(three_body_term(test::first_residues(r, 5), w, tables()), 0.0);
}

}  // namespace
}  // namespace cg
