// Packing term on small hand-built structures: self packing inside
// segments, helix and strand contacts, ladder pairs and prolines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "energy/packing.hpp"
#include "term_fixtures.hpp"

namespace cg {
namespace {

using namespace test;
// The numbered tables of term_fixtures.hpp, not the scorer's enum of the same name.
using test::PackingTable;

TEST(PackingTerm, SelfPackingInsideSegments) {
  // Types equal residue numbers + 1 (codes 2..15). Residue 1 is "H" but never
  // part of a segment: helix 2..5 (four residues) and helix 7..11 (five);
  // the strand 12..13 stops before the last residue.
  PreparedChain s(14);
  std::vector<int> codes;
  for (int i = 1; i <= 14; ++i) codes.push_back(i + 1);
  s.types(codes);
  s.letters("HHHHHLHHHHHSSS");
  const auto packing_parts = s.packing();
  auto t = [](int r) { return r + 1; };
  EXPECT_EQ(packing_parts[0], cell(kSelf13, t(2), t(5)) + cell(kSelf13, t(7), t(10)) + cell(kSelf14, t(7), t(11)) +
                       cell(kSelf13, t(8), t(11)));
  // Strand 12..13 (residue 14 is the last residue): too short for (r, r+2).
  EXPECT_EQ(packing_parts[2], 0.0);

  PreparedChain st(9);
  st.types({2, 3, 4, 5, 6, 7, 8, 9, 10});
  st.letters("LSSSLSSLL");
  EXPECT_EQ(st.packing()[2], cell(kSelf12, 3, 5));
}

// One contact pair between residues 2 and 4 of five (residue 3 "L" splits the
// segments): side-chain distance d, unit vector sc_unit(2, 4) along +x.
struct ContactCase {
  const char* letters;
  double d;
  double dir2, dir4;  // x components of the side-chain directions
  int type2, type4;
  bool counted;
};

TEST(PackingTerm, HelixContactsCutOffAndOrientation) {
  const double beyond = std::nextafter(6.0, 7.0);
  // For i = 2, j = 4, u(2, 4) points from 4 to 2 (-x): residue 2 faces 4 with
  // direction +x, residue 4 faces 2 with -x.
  const ContactCase cases[] = {
      {"LHLHL", 6.0, -1.0, 1.0, ALA, SER, true},       // at 6.0 no orientation test
      {"LHLHL", beyond, -1.0, 1.0, ALA, SER, false},   // beyond 6.0 both must face
      {"LHLHL", beyond, 1.0, -1.0, ALA, SER, true},
      {"LHLHL", 8.0, 1.0, -1.0, ALA, SER, true},       // the cut-off itself counts
      {"LHLHL", std::nextafter(8.0, 9.0), 1.0, -1.0, ALA, SER, false},
      {"LHLHL", 7.0, 1.0, 1.0, ALA, SER, false},       // 4 points away
      {"LHLHL", 7.0, -1.0, -1.0, ALA, SER, false},     // 2 points away
      {"LHLHL", 7.0, 0.0, -1.0, ALA, SER, false},      // perpendicular is not facing
      {"LHLHL", 7.0, 1.0, 0.0, ALA, SER, false},
      {"LHLHL", 7.0, -1.0, -1.0, GLY, SER, true},      // glycine exempt
      {"LHLHL", 7.0, 1.0, 1.0, SER, GLY, true},
      {"LHLHL", nan_value, -1.0, 1.0, SER, ALA, true},  // not-a-number passes both tests
      {"LHHHL", 1.0, 1.0, -1.0, SER, ALA, false},      // one segment: never paired
  };
  for (const ContactCase& c : cases) {
    PreparedChain s(5);
    s.letters(c.letters);
    s.types({ALA, c.type2, ALA, c.type4, ALA});
    s.work.sc_dist(2, 4) = c.d;
    s.work.sc_dir(2) = {c.dir2, 0.0, 0.0};
    s.work.sc_dir(4) = {c.dir4, 0.0, 0.0};
    const double expected =
        c.counted ? cell(kInterhh, std::min(c.type2, c.type4), std::max(c.type2, c.type4)) : 0.0;
    EXPECT_EQ(s.packing()[1], expected) << c.letters << " d " << c.d << " dirs " << c.dir2 << " " << c.dir4;
  }
}

TEST(PackingTerm, HelixStrandContactsBothOrders) {
  const double beyond = std::nextafter(6.0, 7.0);
  // With the helix residue first (2) u points -x; with the helix residue
  // second (4, u(4, 2) = sc_unit(2, 4)) it points +x.
  const ContactCase cases[] = {
      {"LHLSL", beyond, 1.0, -1.0, SER, ALA, true},
      {"LHLSL", beyond, -1.0, 1.0, SER, ALA, false},
      {"LSLHL", beyond, 1.0, -1.0, SER, ALA, true},   // helix 4 faces 2 with -x, strand 2 faces 4 with +x
      {"LSLHL", beyond, -1.0, 1.0, SER, ALA, false},
      {"LSLHL", 6.0, -1.0, 1.0, SER, ALA, true},
      {"LSLHL", 8.0, 1.0, -1.0, GLY, GLY, true},
      {"LSLHL", std::nextafter(8.0, 9.0), 1.0, -1.0, SER, ALA, false},
      {"HSLSH", 1.0, 1.0, -1.0, SER, ALA, false},     // ends never take part
  };
  for (const ContactCase& c : cases) {
    PreparedChain s(5);
    s.letters(c.letters);
    s.types({ALA, c.type2, ALA, c.type4, ALA});
    s.work.sc_dist(2, 4) = c.d;
    s.work.sc_dist(1, 2) = s.work.sc_dist(4, 5) = 1.0;
    s.work.sc_dir(2) = {c.dir2, 0.0, 0.0};
    s.work.sc_dir(4) = {c.dir4, 0.0, 0.0};
    const bool helix_first = c.letters[1] == 'H';
    const int h = helix_first ? c.type2 : c.type4, st = helix_first ? c.type4 : c.type2;
    EXPECT_EQ(s.packing()[3], c.counted ? cell(kInterhs, h, st) : 0.0) << c.letters << " d " << c.d;
  }
}

// Twelve strand residues of codes r + 1 unless a case sets prolines; the
// ladder pairs of each case are written into sheet_pair.
struct LadderCase {
  const char* name;
  std::vector<std::array<int, 3>> pairs;  // (i, j, state)
  std::vector<int> prolines;
  std::vector<std::array<int, 3>> additions;  // (table, residue x, residue y)
};

TEST(PackingTerm, LadderPairsAndProlines) {
  const LadderCase cases[] = {
      {"antiparallel bonded", {{2, 10, 2}}, {}, {{kPair00, 2, 10}}},
      {"antiparallel bonded, proline", {{2, 10, 2}}, {10}, {}},
      {"antiparallel bonded, continuing",
       {{2, 10, 2}, {4, 8, 2}},
       {},
       {{kPair00, 2, 10}, {kPair02, 2, 8}, {kPair02, 10, 4}, {kPair00, 4, 8}}},
      {"antiparallel bonded, continuing, proline at j-2",
       {{2, 10, 2}, {4, 8, 2}},
       {8},
       {{kPair00, 2, 10}, {kPair02, 10, 4}}},
      {"antiparallel bonded, continuing, proline at i+2",
       {{2, 10, 2}, {4, 8, 2}},
       {4},
       {{kPair00, 2, 10}, {kPair02, 2, 8}}},
      {"antiparallel between, prolines ignored",
       {{2, 10, -2}, {4, 8, -2}},
       {2, 8},
       {{kPair11, 2, 10}, {kPair13, 2, 8}, {kPair13, 10, 4}, {kPair11, 4, 8}}},
      {"antiparallel states differ: no continuation", {{2, 10, 2}, {4, 8, -2}}, {}, {{kPair00, 2, 10}, {kPair11, 4, 8}}},
      {"parallel +1, continuing",
       {{2, 6, 1}, {4, 8, 1}},
       {},
       {{kPair01, 2, 6}, {kPair03, 2, 8}, {kPair30, 6, 4}, {kPair01, 4, 8}}},
      {"parallel +1, proline at i", {{2, 6, 1}, {4, 8, 1}}, {2}, {{kPair30, 6, 4}, {kPair01, 4, 8}}},
      {"parallel +1, proline at i+2", {{2, 6, 1}, {4, 8, 1}}, {4}, {{kPair01, 2, 6}, {kPair03, 2, 8}}},
      {"parallel +1, proline at j", {{2, 6, 1}}, {6}, {{kPair01, 2, 6}}},
      {"parallel -1, continuing",
       {{2, 6, -1}, {4, 8, -1}},
       {},
       {{kPair01, 6, 2}, {kPair03, 6, 4}, {kPair30, 2, 8}, {kPair01, 8, 4}}},
      {"parallel -1, proline at j", {{2, 6, -1}, {4, 8, -1}}, {6}, {{kPair30, 2, 8}, {kPair01, 8, 4}}},
      {"parallel -1, proline at j+2", {{2, 6, -1}, {4, 8, -1}}, {8}, {{kPair01, 6, 2}, {kPair03, 6, 4}}},
      {"ends take part", {{1, 12, 2}, {3, 10, 2}}, {},
       {{kPair00, 1, 12}, {kPair02, 1, 10}, {kPair02, 12, 3}, {kPair00, 3, 10}}},
      {"no room to continue", {{10, 11, 1}, {11, 12, -1}, {1, 2, 2}}, {},
       {{kPair00, 1, 2}, {kPair01, 10, 11}, {kPair01, 12, 11}}},
      {"odd state", {{2, 10, 3}}, {}, {}},
  };
  for (const LadderCase& c : cases) {
    PreparedChain s(12);
    s.letters("SSSSSSSSSSSS");
    std::vector<int> codes;
    for (int i = 1; i <= 12; ++i) codes.push_back(i + 1);
    for (int p : c.prolines) codes[p - 1] = PRO;
    s.types(codes);
    for (auto [i, j, state] : c.pairs) s.work.sheet_pair(i, j) = state;
    double expected = 0.0;
    for (auto [table, x, y] : c.additions) expected += cell(static_cast<PackingTable>(table), codes[x - 1], codes[y - 1]);
    EXPECT_EQ(s.packing()[4], expected) << c.name;
  }

  // A registered pair with a residue that is not "S" is skipped.
  PreparedChain s(12);
  s.letters("SSSSSSSSSLSS");
  s.work.sheet_pair(2, 10) = 2;
  EXPECT_EQ(s.packing()[4], 0.0);
}

TEST(PackingTerm, StrandContactsOffTheLadder) {
  // Residues 2 and 4 of five: dot product of directions, distance, types.
  const struct {
    Vec3 dir2, dir4;
    double d;
    int type2, type4;
    bool counted;
  } cases[] = {
      {{1, 0, 0}, {-1, 0, 0}, 8.0, SER, ALA, true},
      {{1, 0, 0}, {-1, 0, 0}, std::nextafter(8.0, 9.0), SER, ALA, false},
      {{1, 0, 0}, {0, 1, 0}, 5.0, SER, ALA, true},     // perpendicular counts
      {{1, 0, 0}, {0.5, 1, 0}, 5.0, SER, ALA, false},  // same way: skipped
      {{1, 0, 0}, {0.5, 1, 0}, 5.0, GLY, GLY, false},  // glycine not exempt
      {{1, 0, 0}, {-1, 0, 0}, nan_value, SER, ALA, false},
  };
  for (const auto& c : cases) {
    PreparedChain s(5);
    s.letters("LSLSL");
    s.types({ALA, c.type2, ALA, c.type4, ALA});
    s.work.sc_dist(2, 4) = c.d;
    s.work.sc_dir(2) = c.dir2;
    s.work.sc_dir(4) = c.dir4;
    const int lo = std::min(c.type2, c.type4), hi = std::max(c.type2, c.type4);
    EXPECT_EQ(s.packing()[5], c.counted ? cell(kInterss, lo, hi) : 0.0) << c.d;
  }

  // Ends never take part: residue 1 with 2, residue 4 with 5.
  PreparedChain ends(5);
  ends.letters("SSLSS");
  ends.work.sc_dist(1, 2) = ends.work.sc_dist(4, 5) = ends.work.sc_dist(2, 4) = 1.0;
  EXPECT_EQ(ends.packing()[5], cell(kInterss, ALA, ALA));
}

TEST(PackingTerm, LadderStepsMaskStrandContacts) {
  // Twelve strand residues, every side-chain pair in contact; directions zero
  // (dot product 0, never skipped). Strand pairs i = 2..10, j = i+1..11.
  auto unmasked_total = [](const std::vector<std::array<int, 3>>& pairs) {
    PreparedChain s(12);
    s.letters("SSSSSSSSSSSS");
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) s.work.sc_dist(i, j) = 1.0;
    for (auto [i, j, state] : pairs) s.work.sheet_pair(i, j) = state;
    return s.packing()[5];
  };
  const double all = 45 * cell(kInterss, ALA, ALA);  // C(10, 2) pairs among 2..11
  EXPECT_EQ(unmasked_total({}), all);
  // A registered pair whose ladder does not continue stays eligible.
  EXPECT_EQ(unmasked_total({{2, 10, 2}}), all);
  // A continuing antiparallel step masks (2..4) x (8..10): nine pairs.
  EXPECT_EQ(unmasked_total({{2, 10, 2}, {4, 8, 2}}), all - 9 * cell(kInterss, ALA, ALA));
  // A continuing parallel step masks (2..4) x (5..7): nine pairs.
  EXPECT_EQ(unmasked_total({{2, 5, -1}, {4, 7, -1}}), all - 9 * cell(kInterss, ALA, ALA));
  // Steps near each other: (2..4)x(6..8) and (4..6)x(8..10) share (4, 8).
  EXPECT_EQ(unmasked_total({{2, 6, 1}, {4, 8, 1}, {6, 10, 1}}), all - 17 * cell(kInterss, ALA, ALA));
}

TEST(PackingTerm, NoSecondaryStructureGivesZero) {
  PreparedChain s(8);
  const auto packing_parts = s.packing();
  for (double e : packing_parts) EXPECT_EQ(e, 0.0);
}

}  // namespace
}  // namespace cg
