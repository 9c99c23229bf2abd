// C-alpha secondary structure: the hydrogen-bond test, the letters from a
// hydrogen-bond matrix and the strand-ladder pairing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/dssp_ca.hpp"
#include "geometry/prepare.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"
#include "support/support.hpp"
#include "geometry/primitives.hpp"
#include "support/traces.hpp"

namespace cg {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(GeometricHbond, CutOffsPassAtEqualityAndAngleIsWrittenOnlyPastDistanceTests) {
  struct Case {
    const char* what;
    Vec3 c, o, n, h;
    int hb;
    bool ang_written;
  };
  const Vec3 c{-1.2, 0, 0}, o{0, 0, 0};
  const Case cases[] = {
      {"straight, N-O at the cut-off", c, o, {3.700000047683716, 0, 0}, {2.700000047683716, 0, 0}, 1, true},
      {"N-O just beyond", c, o, {3.7000001, 0, 0}, {2.7, 0, 0}, 0, false},
      {"H-O at the cut-off", c, o, {3.5, 0, 0}, {2.799999952316284, 0, 0}, 1, true},
      {"H-O 2.8 as a double", c, o, {3.5, 0, 0}, {2.8, 0, 0}, 0, false},
      // A right angle reads 90.00007 degrees with the single-precision pi.
      {"C=O..N at a right angle", c, o, {0, 3.0, 0}, {0, 2.0, 0}, 0, true},
      {"C=O..N at 89 degrees", c, o, {3.0 * std::sin(89.0 * M_PI / 180), 3.0 * std::cos(89.0 * M_PI / 180), 0},
       {2.0 * std::sin(89.0 * M_PI / 180), 2.0 * std::cos(89.0 * M_PI / 180), 0}, 1, true},
      {"N-H..O bent back", c, o, {3.0, 0, 0}, {2.4, 1.4, 0}, 0, true},
      {"NaN hydrogen does not reject", c, o, {3.0, 0, 0}, {nan, nan, nan}, 1, true},
  };
  for (const Case& cs : cases) {
    std::int32_t hb = -1;
    double d_no = -1.0, ang = -5.0;
    geometric_hbond(cs.c, cs.o, cs.n, cs.h, hb, d_no, ang);
    EXPECT_EQ(hb, cs.hb) << cs.what;
    EXPECT_EQ(hbond_geometry_passes(cs.c, cs.o, cs.n, cs.h), cs.hb == 1) << cs.what;
    EXPECT_EQ(d_no, point_distance(cs.o, cs.n)) << cs.what;
    EXPECT_EQ(ang != -5.0, cs.ang_written) << cs.what;
    if (cs.ang_written) {
      EXPECT_EQ(ang, turn_angle(cs.c, cs.o, cs.n)) << cs.what;
    }
  }
}

// The test without the values decides each angle from its cosine unless
// it lies close to the cut-off: swept across the cut-off in steps far finer
// than the closeness band and far coarser, both angles, it agrees with the
// full test everywhere.
TEST(GeometricHbond, TheTestWithoutValuesAgreesWithTheFullTestAcrossTheAngleCutOff) {
  const double at_cutoff = hbond_angle_cutoff / 180.0 * pi_single;
  int checked = 0, bonds = 0;
  for (const double scale : {1e-12, 1e-10, 1e-9, 1e-8, 1e-6, 1e-3}) {
    for (int step = -40; step <= 40; ++step) {
      const double angle = at_cutoff * (1.0 + scale * step / 20.0);
      // The angle C=O..N: N placed at `angle` from the C->O direction, at
      // 3 A from O; H on the O-N line, so the N-H..O angle is straight.
      const Vec3 c{-1.2, 0, 0}, o{0, 0, 0};
      const Vec3 n{3.0 * std::cos(angle), 3.0 * std::sin(angle), 0};
      const Vec3 h{2.0 * std::cos(angle), 2.0 * std::sin(angle), 0};
      // The same angle at N-H..O: H at 1 A from O along x, N at 1 A from H
      // at `angle` from the H->O direction (C=O..N then near 45 degrees).
      const Vec3 h2{1.0, 0, 0};
      const Vec3 n2{1.0 + std::cos(angle), -std::sin(angle), 0};
      for (const auto& [cc, oo, nn, hh] : {std::array<Vec3, 4>{c, o, n, h}, std::array<Vec3, 4>{c, o, n2, h2}}) {
        std::int32_t hb = 0;
        double d_no = 0.0, ang = 0.0;
        geometric_hbond(cc, oo, nn, hh, hb, d_no, ang);
        EXPECT_EQ(hbond_geometry_passes(cc, oo, nn, hh), hb == 1) << "scale " << scale << " step " << step;
        ++checked;
        bonds += hb;
      }
    }
  }
  // Both sides of the cut-off were reached.
  EXPECT_GT(bonds, 0);
  EXPECT_LT(bonds, checked);
}

struct LetterCase {
  const char* what;
  int n;
  std::vector<std::pair<int, int>> bonds;  // (acceptor, donor)
  const char* letters;
  std::map<std::pair<int, int>, int> pairs;  // non-zero sheet_pair entries
};

std::vector<std::pair<int, int>> helix_bonds(int first, int last, int turn) {
  std::vector<std::pair<int, int>> b;
  for (int a = first; a <= last; ++a) b.push_back({a, a + turn});
  return b;
}

std::vector<std::pair<int, int>> with(std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SsFromHbonds, LettersAndLadderPairs) {
  // Both ways between 3 and 11 and between 5 and 9: an antiparallel ladder.
  const std::vector<std::pair<int, int>> anti{{3, 11}, {11, 3}, {5, 9}, {9, 5}};
  const LetterCase cases[] = {
      {"4-turn helix", 12, helix_bonds(1, 8, 4), "LHHHHHHHHHHL", {}},
      {"3-turn helix", 12, helix_bonds(1, 8, 3), "LHHHHHHHHHLL", {}},
      {"5-turn helix", 12, helix_bonds(1, 6, 5), "LHHHHHHHHHLL", {}},
      {"antiparallel ladder", 14, anti, "LLSSSLLLSSSLLL", {{{3, 11}, 2}, {{4, 10}, -2}, {{5, 9}, 2}}},
      // br(3, 9) from hb(2, 9) and hb(9, 4); br(4, 10) from hb(9, 4) and hb(4, 11).
      {"parallel ladder", 14, {{2, 9}, {9, 4}, {4, 11}}, "LLSSLLLLSSLLLL", {{{3, 9}, -1}, {{4, 10}, 1}}},
      // A 3-turn run started at an "L" residue overwrites strand letters...
      {"3-turn over a strand", 14, with(anti, {{1, 4}, {2, 5}}), "LHHHSLLLSSSLLL",
       {{{3, 11}, 2}, {{4, 10}, -2}, {{5, 9}, 2}}},
      // ... but no run starts at an "S" residue.
      {"no 3-turn from a strand", 14, with(anti, {{2, 5}, {3, 6}}), "LLSSSLLLSSSLLL",
       {{{3, 11}, 2}, {{4, 10}, -2}, {{5, 9}, 2}}},
      {"single turn is no helix", 12, {{3, 7}}, "LLLLLLLLLLLL", {}},
      {"4-turn pass needs six residues", 5, {{1, 5}, {2, 5}}, "LLLLL", {}},
  };
  for (const LetterCase& cs : cases) {
    PairFlags hb(cs.n);
    for (auto [a, d] : cs.bonds) hb(a, d) = 1;
    std::vector<std::uint8_t> f(static_cast<std::size_t>(cs.n) + 1, 0);
    f[1] = 1;
    WorkArrays work(cs.n);
    for (int i = 1; i <= cs.n; ++i)
      for (int j = 1; j <= cs.n; ++j) work.sheet_pair(i, j) = 99;
    EXPECT_EQ(ss_from_hbonds(cs.n, hb, f, work), cs.letters) << cs.what;
    for (int i = 1; i <= cs.n; ++i)
      for (int j = 1; j <= cs.n; ++j) {
        const auto it = cs.pairs.find({i, j});
        EXPECT_EQ(work.sheet_pair(i, j), it == cs.pairs.end() ? 0 : it->second) << cs.what << " " << i << "," << j;
      }
  }
}

TEST(SsFromHbonds, AnyMatrixOfSmallChainsStaysInBounds) {
  // Every possible bond set: the passes must keep to their index ranges.
  for (int n = 1; n <= 8; ++n) {
    PairFlags hb(n);
    for (int a = 1; a <= n; ++a)
      for (int d = 1; d <= n; ++d) hb(a, d) = a != d;
    std::vector<std::uint8_t> f(static_cast<std::size_t>(n) + 1, 0);
    f[1] = 1;
    WorkArrays work(n);
    EXPECT_EQ(ss_from_hbonds(n, hb, f, work).size(), static_cast<std::size_t>(n));
  }
}

TEST(DsspCa, ChainStartsOnlyWithBreakTest) {
  Structure r = test::residues_from_trace(test::strand_trace(4));
  for (int i = 1; i <= 4; ++i) {
    r(i).atom(slot_n) = {3.3 * (i - 1) - 1.0, 0, 0};
    r(i).atom(slot_c) = {3.3 * (i - 1) + 1.0, 0, 0};
  }
  r(3).atom(slot_n)[0] += 2.0;  // C(2)-N(3) = 3.3 A
  EXPECT_EQ(chain_starts(r, false), (std::vector<std::uint8_t>{0, 1, 0, 0, 0}));
  EXPECT_EQ(chain_starts(r, true), (std::vector<std::uint8_t>{0, 1, 0, 1, 0}));
}

TEST(DsspCa, NeighbourBondsOnlyFromTheLaterCarbonyl) {
  // Two residues placed so that each one's C=O faces the other's N-H.
  Structure r = test::residues_from_trace({{0, 0, 0}, {3.8, 0, 0}, {7.6, 0, 0}, {11.4, 0, 0}});
  WorkArrays work(4);
  // Residue 2 donates to residue 3's carbonyl and, the other way, residue 3
  // to residue 2's; only hb(3, 2) can be 1.
  r(2).atom(slot_n) = {3.0, 0, 0};
  work.amide_h(2) = {4.0, 0, 0};
  r(3).atom(slot_c) = {6.5, 0, 0};
  r(3).atom(slot_o) = {5.3, 0, 0};
  r(3).atom(slot_n) = {7.0, 0, 0};
  work.amide_h(3) = {6.0, 0, 0};
  r(2).atom(slot_c) = {1.0, 0, 0};
  r(2).atom(slot_o) = {5.2, 0.5, 0};
  r(1).atom(slot_c) = r(1).atom(slot_o) = {-50, 0, 0};
  const std::vector<std::uint8_t> f = chain_starts(r, false);
  const PairFlags hb = ca_hbond_matrix(r, work, f);
  EXPECT_EQ(hb(3, 2), 1);
  EXPECT_EQ(hb(2, 3), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(hb(i, i), 0);
}

// The hydrogen-bond matrix takes its pairs from the preparation's C-alpha
// pairs when they are held, else searches for them: the same bonds.
TEST(DsspCa, HeldCalphaPairsGiveTheSameBondsAsTheSearch) {
  const EnergyTables tables = load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata");
  int checked = 0;
  for (const char* name : {"1crn.pdb", "1aki.pdb", "1a0q.pdb", "2btv.pdb"}) {
    Structure residues;
    std::ostringstream messages;
    const int n = import_pdb(max_residues, test::shared_dir() + "/structures/" + name, residues, messages).n;
    ASSERT_GE(n, 3) << name;
    WorkArrays work(n);
    Diagnostics diagnostics;
    prepare_structure(residues, work, tables, PrepNeeds::all(), diagnostics);
    ASSERT_TRUE(work.ca_pairs_complete) << name;
    const std::vector<std::uint8_t> f = chain_starts(residues, false);
    const PairFlags held = ca_hbond_matrix(residues, work, f);
    work.ca_pairs_complete = false;
    const PairFlags searched = ca_hbond_matrix(residues, work, f);
    int bonds = 0;
    for (int i = 1; i <= n; ++i) {
      const auto a = held.cells.row(i), b = searched.cells.row(i);
      ASSERT_EQ(a.size(), b.size()) << name << " row " << i;
      for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].col, b[k].col) << name << " row " << i;
        EXPECT_EQ(a[k].value, b[k].value) << name << " row " << i;
      }
      bonds += static_cast<int>(a.size());
    }
    EXPECT_GT(bonds, n / 4) << name;  // a real structure's helices and sheets
    ++checked;
  }
  EXPECT_EQ(checked, 4);
}

}  // namespace
}  // namespace cg
