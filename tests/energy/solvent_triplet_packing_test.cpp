// Solvent-accessibility, triplet and packing terms on small hand-built
// structures. Every table cell holds a distinct value, so a wrong index or a
// missing or extra addition changes the sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "energy/packing.hpp"
#include "energy/sas_ca.hpp"
#include "energy/triplet.hpp"
#include "support/diagnostic_print.hpp"

namespace cg {
namespace {

constexpr double pi = 3.141592653589793;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Residue types used by name below.
constexpr int GLY = 1, ALA = 2, ILE = 4, SER = 6, THR = 7, ASP = 8, PRO = 20;

// Packing tables are numbered so that a value names its table and cell:
// id * 10000 + 100 * a + b.
enum PackingTable { kSelf12 = 1, kSelf13, kSelf14, kPair00, kPair11, kPair02, kPair13, kPair01, kPair03, kPair30,
                    kInterhh, kInterhs, kInterss };
double cell(PackingTable id, int a, int b) { return static_cast<int>(id) * 10000.0 + 100.0 * a + b; }

// Every side-chain contact cut-off of the packing tables.
constexpr double contact_cutoff = 8.0;

// The sphere tables of the solvent term: the scored residues are alanines
// with a side-chain sphere of area 100 placed 1.5 radii from CA; partners
// differ in their whole-residue radius.
constexpr double ala_side_area = 100.0, ala_side_offset = 1.5;
constexpr double gly_radius = 3.0, ser_radius = 6.0, thr_radius = 0.5;

double sas_cell(int t, int k) { return 100.0 * t + k; }
double tri_cell(int p, int q, int k) { return 1e6 * k + 1000.0 * p + q; }

const EnergyTables& distinct_tables() {
  static const EnergyTables tables = [] {
    EnergyTables t;
    for (int a = 1; a <= 20; ++a) {
      for (int k = 1; k <= 20; ++k) t.e_sas(a, k) = sas_cell(a, k);
      t.r_whole(a) = 1.0 + a;  // any other type: values unused below
      t.s_side(a) = 50.0 + a;
      t.d_side(a) = 1.0;
    }
    t.r_whole(GLY) = gly_radius;
    t.r_whole(SER) = ser_radius;
    t.r_whole(THR) = thr_radius;
    t.s_side(ALA) = ala_side_area;
    t.d_side(ALA) = ala_side_offset;
    for (int k = 1; k <= 2; ++k)
      for (int q = 1; q <= 192; ++q)
        for (int p = 1; p <= 192; ++p) t.e_tri(p, q, k) = tri_cell(p, q, k);
    const std::pair<Table<2>*, PackingTable> energies[] = {
        {&t.self12, kSelf12}, {&t.self13, kSelf13}, {&t.self14, kSelf14},   {&t.pair00, kPair00},
        {&t.pair11, kPair11}, {&t.pair02, kPair02}, {&t.pair13, kPair13},   {&t.pair01, kPair01},
        {&t.pair03, kPair03}, {&t.pair30, kPair30}, {&t.interhh, kInterhh}, {&t.interhs, kInterhs},
        {&t.interss, kInterss}};
    for (auto [table, id] : energies)
      for (int a = 1; a <= 20; ++a)
        for (int b = 1; b <= 20; ++b) (*table)(a, b) = cell(id, a, b);
    for (Table<2>* rc : {&t.rc_hh, &t.rc_hs, &t.rc_ss})
      for (double& c : rc->cells) c = contact_cutoff;
    return t;
  }();
  return tables;
}

// A structure of n residues with every work array written: letters "L",
// alanines on a line, side-chain distances far beyond any cut-off, unit
// vectors along +x, zero side-chain directions and no ladder.
struct PreparedChain {
  int n;
  Structure residues;
  WorkArrays work;

  explicit PreparedChain(int n_residues) : n(n_residues), residues(n_residues), work(n_residues) {
    for (int i = 1; i <= n; ++i) {
      residues(i).res_type = ALA;
      residues(i).ss = 'L';
      residues(i).atom(slot_ca) = {100.0 * i, 0.0, 0.0};
      work.sc_dir(i) = {0.0, 0.0, 0.0};
      for (int j = 1; j <= n; ++j) {
        work.ca_dist(i, j) = 100.0;
        work.sc_dist(i, j) = 100.0;
        work.sc_unit(i, j) = {1.0, 0.0, 0.0};
        work.sheet_pair(i, j) = 0;
      }
    }
  }
  void letters(const std::string& ss) {
    for (int i = 1; i <= n; ++i) residues(i).ss = ss[i - 1];
  }
  void types(const std::vector<int>& codes) {
    for (int i = 1; i <= n; ++i) residues(i).res_type = codes[i - 1];
  }
  std::array<double, 6> packing() const {
    std::array<double, 6> packing_parts{};
    const double total = packing_term(residues, work, distinct_tables(), packing_parts);
    double sum = 0.0;
    for (double e : packing_parts) sum += e;
    EXPECT_EQ(total, sum);
    return packing_parts;
  }
};

// ---------------------------------------------------------------- solvent

TEST(SasExposureBin, BinsAreOneTwentiethWideAndCapped) {
  const struct {
    double exposure;
    int bin;
  } cases[] = {{0.0, 1},  {0.049999, 1}, {0.05, 2},  {0.1, 3},   {0.95, 20},         {0.9499, 19},
               {1.0, 20}, {1.5, 20},     {1e300, 20}, {-1.0, 0}, {nan_value, 0},
               {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(sas_exposure_bin(c.exposure), c.bin) << c.exposure;
}

// Area of the part of a sphere of radius r, whose centre lies at distance d
// from the centre of a sphere of radius rho, inside that sphere: a spherical
// cap of height r - (d^2 + r^2 - rho^2) / (2d).
double cap_area(double r, double rho, double d) { return 2.0 * pi * r * (r - (d * d + r * r - rho * rho) / (2.0 * d)); }

struct Partner {
  int type;
  double distance;  // from the side-chain sphere centre of residue 2
  Vec3 direction;
};

// Residue 2 (alanine, CA at the origin, side chain along +y) between two
// partners placed at given distances from its side-chain sphere centre.
PreparedChain sas_triple(const Partner& first, const Partner& last) {
  PreparedChain s(3);
  s.types({first.type, ALA, last.type});
  s.residues(2).atom(slot_ca) = {0.0, 0.0, 0.0};
  s.work.sc_dir(2) = {0.0, 1.0, 0.0};
  const double r = std::sqrt(ala_side_area / 4.0 / pi);
  const Vec3 centre{0.0, 1.0 * r * ala_side_offset, 0.0};
  int i = 1;
  for (const Partner& p : {first, last}) {
    Vec3& ca = s.residues(i).atom(slot_ca);
    for (int c = 0; c < 3; ++c) ca[c] = centre[c] + p.direction[c] * p.distance;
    i += 2;
  }
  return s;
}

// Distance from the side-chain sphere centre of an alanine within which a
// partner of whole-residue radius rw overlaps it.
double reach(double rw) { return std::sqrt(ala_side_area / 4.0 / pi) + rw + 1.399999976158142; }

double expected_exposure(const std::vector<std::pair<double, double>>& partners) {
  // partners: (whole-residue radius, distance). Outer-shell overlap occludes
  // multiplicatively, overlap deeper than 2.5 is subtracted as area.
  const double r = std::sqrt(ala_side_area / 4.0 / pi), probe = 1.399999976158142;
  double e = 1.0, buried = 0.0;
  for (auto [rw, d] : partners) {
    if (d > r + rw + probe) continue;
    const double a = cap_area(r, rw + probe, d);
    const double b = std::max(0.0, cap_area(r, rw + probe - 2.5, d));
    e *= 1.0 - (a - b) / ala_side_area;
    buried += b;
  }
  return std::max(0.0, e - buried / ala_side_area);
}

TEST(SolventExposure, CapsOccludeMultiplicativelyAndDeepCapsSubtract) {
  const Vec3 px{1.0, 0.0, 0.0}, mx{-1.0, 0.0, 0.0}, pz{0.0, 0.0, 1.0};
  const struct {
    Partner first, last;
    double exposure;
    int bin;
  } cases[] = {
      // Nothing in reach: fully exposed, bin 20.
      {{GLY, 50.0, px}, {GLY, 50.0, mx}, 1.0, 20},
      // Just beyond reach (R + rw + probe): the cap formula would go
      // negative and raise the exposure above 1; the partner is skipped.
      {{GLY, reach(gly_radius) + 0.25, px}, {GLY, 50.0, mx}, 1.0, 20},
      // One shallow cap.
      {{GLY, 6.0, px}, {GLY, 50.0, mx}, expected_exposure({{gly_radius, 6.0}}), 18},
      // A cap reaching into the deep part, then a shallow one on the other side.
      {{GLY, 4.0, px}, {GLY, 6.0, pz}, expected_exposure({{gly_radius, 4.0}, {gly_radius, 6.0}}), 11},
      // A large partner almost on top: buried, bin 1.
      {{GLY, 50.0, px}, {SER, 2.0, mx}, 0.0, 1},
  };
  for (const auto& c : cases) {
    PreparedChain s = sas_triple(c.first, c.last);
    Diagnostics diagnostics;
    std::vector<double> exposure;
    solvent_exposure(s.residues, exposure, s.work, distinct_tables(), diagnostics);
    ASSERT_EQ(exposure.size(), 4u);
    EXPECT_NEAR(exposure[2], c.exposure, 1e-12);
    EXPECT_EQ(sas_ca_term(s.residues, s.work, distinct_tables(), diagnostics), sas_cell(ALA, c.bin));
    EXPECT_TRUE(diagnostics.empty());
  }
  // The shallow cap alone: 1 - (cap area) / 100, worked out by hand.
  EXPECT_NEAR(expected_exposure({{gly_radius, 6.0}}), 0.86332, 1e-5);
  EXPECT_NEAR(expected_exposure({{gly_radius, 4.0}, {gly_radius, 6.0}}), 0.51289, 1e-5);
}

TEST(SasCaTerm, EndsAndGlycinesAreNotScored) {
  PreparedChain s(5);
  s.types({ALA, GLY, ALA, SER, ALA});
  Diagnostics diagnostics;
  std::vector<double> exposure;
  solvent_exposure(s.residues, exposure, s.work, distinct_tables(), diagnostics);
  EXPECT_EQ(exposure[2], 0.0);  // glycine: no side-chain sphere
  EXPECT_EQ(exposure[3], 1.0);
  EXPECT_EQ(sas_ca_term(s.residues, s.work, distinct_tables(), diagnostics),
            sas_cell(ALA, 20) + sas_cell(SER, 20));
  PreparedChain two(2);
  EXPECT_EQ(sas_ca_term(two.residues, two.work, distinct_tables(), diagnostics), 0.0);
  EXPECT_TRUE(diagnostics.empty());
}

TEST(SasCaTerm, OverlapIsReportedAndNonFiniteExposureIsNotScored) {
  const Vec3 px{1.0, 0.0, 0.0};
  // A partner CA (residue 3) at the side-chain sphere centre of residue 2 is
  // reported for residue 2, once per estimate: the term appends its own
  // report after the one already in the list. At exactly the centre the
  // exposure divides by zero.
  // Depending on the partner's radius the exposure ends as not-a-number,
  // +infinity (neither scored) or -infinity, clamped to 0 (bin 1).
  const struct {
    int partner;
    double distance;
    bool finite;
    double energy;
  } cases[] = {
      {SER, 0.0, false, 0.0},
      {THR, 0.0, false, 0.0},
      {GLY, 0.0, true, sas_cell(ALA, 1)},
      {SER, 0.001, true, sas_cell(ALA, 1)},
  };
  for (const auto& c : cases) {
    PreparedChain s = sas_triple({GLY, 50.0, px}, {c.partner, c.distance, px});
    const Diagnostic overlap{DiagnosticKind::atom_overlap, 2};
    Diagnostics diagnostics;
    std::vector<double> exposure;
    solvent_exposure(s.residues, exposure, s.work, distinct_tables(), diagnostics);
    EXPECT_EQ(std::isfinite(exposure[2]), c.finite) << c.partner;
    EXPECT_EQ(diagnostics, Diagnostics{overlap}) << c.partner;
    EXPECT_EQ(sas_ca_term(s.residues, s.work, distinct_tables(), diagnostics), c.energy) << c.partner;
    EXPECT_EQ(diagnostics, (Diagnostics{overlap, overlap})) << c.partner;
  }
  PreparedChain s = sas_triple({GLY, 50.0, px}, {SER, 0.0011, px});
  Diagnostics diagnostics;
  sas_ca_term(s.residues, s.work, distinct_tables(), diagnostics);
  EXPECT_TRUE(diagnostics.empty());
}

// ---------------------------------------------------------------- triplet

TEST(TriCoarseType, ClassesByTypeCode) {
  // GLY ALA VAL ILE LEU SER THR ASP ASN GLU GLN LYS ARG CYS MET PHE TYR TRP HIS PRO
  const int expected[21] = {-1, 0, 0, 0, 1, 1, 2, 2, 3, 2, 3, 2, 3, 3, 0, 0, 1, 1, 1, 3, 1};
  for (int t = 1; t <= 20; ++t) EXPECT_EQ(tri_coarse_type(t), expected[t]) << t;
  for (int t : {0, 21, -5}) EXPECT_EQ(tri_coarse_type(t), 0) << t;
}

TEST(TripletSsClass, SixWordsHaveAClass) {
  const std::string pieces = "HHHHHLLHHSSSSSLLSS";
  const std::string letters = "HSLX";
  for (char a : letters)
    for (char b : letters)
      for (char c : letters) {
        const std::string word{a, b, c};
        int expected = 3;
        for (int k = 0; k < 6; ++k)
          if (pieces.substr(3 * k, 3) == word) expected = k < 3 ? 1 : 2;
        EXPECT_EQ(triplet_ss_class(a, b, c), expected) << word;
      }
}

// Six residues: triplet 1-3 (ILE SER ASP, classes 1 2 3) against triplet 4-6
// (GLY GLY GLY, class 0), or the other way round. The nine CA-CA distances
// are given in ca_dist; the second triplet's CAs all sit at (sep, 0, 0) and
// the first's at the origin, so the centroids are sep apart.
struct TripletCase {
  const char* letters;
  bool polar_first;
  std::vector<double> distances;  // 9 values, (b, a) in row order
  double sep;
  int state;  // 0 none, 1 close, 2 medium, -1 clash
};

double triplet_energy(const TripletCase& c) {
  PreparedChain s(6);
  s.letters(c.letters);
  if (c.polar_first)
    s.types({ILE, SER, ASP, GLY, GLY, GLY});
  else
    s.types({GLY, GLY, GLY, ILE, SER, ASP});
  for (int r = 1; r <= 6; ++r) s.residues(r).atom(slot_ca) = {r <= 3 ? 0.0 : c.sep, 0.0, 0.0};
  for (int b = 1; b <= 3; ++b)
    for (int a = 4; a <= 6; ++a) s.work.ca_dist(b, a) = c.distances[3 * (b - 1) + (a - 4)];
  return triplet_term(s.residues, s.work, distinct_tables());
}

double triplet_expected(const TripletCase& c) {
  if (c.state == 0) return 0.0;
  if (c.state == -1) return 10.0;
  auto cls = [](const char* w) { return triplet_ss_class(w[0], w[1], w[2]); };
  const int s1 = cls(c.letters), s2 = cls(c.letters + 3);
  // ILE SER ASP: t = 16*3 + 4*2 + 1 + 1 = 58; GLY GLY GLY: t = 1.
  const int polar = 3 * (58 - 1), small = 0;
  const int p = (c.polar_first ? polar : small) + s1, q = (c.polar_first ? small : polar) + s2;
  return tri_cell(std::max(p, q), std::min(p, q), c.state);
}

std::vector<double> nine(double d) { return std::vector<double>(9, d); }
std::vector<double> split(int count, double d, double rest) {
  std::vector<double> v(9, rest);
  for (int k = 0; k < count; ++k) v[k] = d;
  return v;
}
std::vector<double> three_ways(int close, double dc, int medium, double dm, double rest) {
  std::vector<double> v(9, rest);
  for (int k = 0; k < close; ++k) v[k] = dc;
  for (int k = close; k < close + medium; ++k) v[k] = dm;
  return v;
}

TEST(TripletTerm, CutOffsStatesAndClash) {
  const double above10 = std::nextafter(10.0, 20.0), above15 = std::nextafter(15.0, 20.0);
  const TripletCase cases[] = {
      // Helix pairs: 10 / 15, both inclusive.
      {"HHHHHH", true, nine(10.0), 4.0, 1},
      {"HHHHHH", false, nine(10.0), 4.0, 1},
      {"HHHHHH", true, nine(above10), 4.0, 2},
      {"HHHHHH", true, nine(15.0), 4.0, 2},
      {"HHHHHH", true, nine(above15), 4.0, 0},
      {"HHHHHH", true, three_ways(4, 10.0, 5, 15.0, 99.0), 4.0, 2},
      {"HHHHHH", true, three_ways(5, 10.0, 4, 15.0, 99.0), 4.0, 1},
      {"HHHHHH", true, three_ways(4, 10.0, 4, 15.0, 99.0), 4.0, 0},
      {"HHLHHH", true, nine(1.0), 4.0, 1},
      {"LHHHHL", false, nine(1.0), 4.0, 1},
      // Strand pairs: 7 / 12.
      {"SSSSSS", true, nine(7.0), 4.0, 1},
      {"SSLLSS", false, nine(12.0), 4.0, 2},
      {"SSSSSS", true, nine(std::nextafter(12.0, 20.0)), 4.0, 0},
      // Pure helix against pure strand: 12 / 16, either order.
      {"HHHSSS", true, nine(12.0), 4.0, 1},
      {"SSSHHH", false, nine(12.0), 4.0, 1},
      {"SSSHHH", true, nine(16.0), 4.0, 2},
      {"HHHSSS", true, nine(std::nextafter(16.0, 20.0)), 4.0, 0},
      // Mixed classes that are not pure, and class 3, are never scored.
      {"HHLSSS", true, nine(1.0), 4.0, 0},
      {"SSSLHH", true, nine(1.0), 4.0, 0},
      {"HLHHHH", true, nine(1.0), 4.0, 0},
      {"LLLLLL", true, nine(1.0), 4.0, 0},
      // Centroids exactly 4.0 apart take the table; nearer clash. Not-a-number
      // distances count in neither state.
      {"HHHHHH", true, nine(10.0), 3.9999999, -1},
      {"HHHHHH", true, nine(10.0), 0.0, -1},
      {"HHHHHH", true, split(5, 10.0, nan_value), 4.0, 1},
      {"HHHHHH", true, split(5, nan_value, 12.0), 4.0, 0},
  };
  for (const TripletCase& c : cases)
    EXPECT_EQ(triplet_energy(c), triplet_expected(c)) << c.letters << " first " << c.polar_first << " d "
                                                      << c.distances[0] << " sep " << c.sep;
}

TEST(TripletTerm, PairsAreSummedAndShortChainsScoreNothing) {
  // Seven helix residues, every CA-CA distance 1.0: the pairs (1,4), (1,5)
  // and (2,5) are all close. Residue 1 sits 30 A away from the others, so
  // the triplet starting at 1 is 10 A from every other centroid and (2,5)
  // clashes. Triplet 1 (ILE GLY GLY) has t = 2 and index 3*1 + 1 = 4; the
  // all-glycine triplets have index 1.
  PreparedChain s(7);
  s.letters("HHHHHHH");
  s.types({ILE, GLY, GLY, GLY, GLY, GLY, GLY});
  for (int r = 1; r <= 7; ++r) s.residues(r).atom(slot_ca) = {r == 1 ? 30.0 : 0.0, 0.0, 0.0};
  for (int b = 1; b <= 7; ++b)
    for (int a = 1; a <= 7; ++a) s.work.ca_dist(b, a) = 1.0;
  EXPECT_EQ(triplet_term(s.residues, s.work, distinct_tables()), tri_cell(4, 1, 1) + tri_cell(4, 1, 1) + 10.0);

  PreparedChain five(5);
  five.letters("HHHHH");
  for (int b = 1; b <= 5; ++b)
    for (int a = 1; a <= 5; ++a) five.work.ca_dist(b, a) = 1.0;
  EXPECT_EQ(triplet_term(five.residues, five.work, distinct_tables()), 0.0);
}

// ---------------------------------------------------------------- packing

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

namespace cg {
namespace {

// Not-a-number geometry, type codes outside 1..20, unknown letters and every
// ladder state: the terms still read only inside their tables (the sanitizer
// build checks the reads) and give an answer.
TEST(TermsB, OddInputStaysInsideTables) {
  const int n = 40;
  PreparedChain s(n);
  const std::string letters = "HHHHSSSSXLHSHHSSSSSSHHHHHLLSSSLHHHHHSSSL";
  s.letters(letters);
  for (int i = 1; i <= n; ++i) {
    const int codes[] = {0, 21, -3, 1000, GLY, PRO, ALA, SER};
    s.residues(i).res_type = codes[i % 8];
    s.residues(i).atom(slot_ca) = {i % 3 ? nan_value : 1.0 * i, 0.0, 0.0};
    s.work.sc_dir(i) = {nan_value, 1.0, 0.0};
    for (int j = 1; j <= n; ++j) {
      s.work.ca_dist(i, j) = (i + j) % 4 ? nan_value : 1.0;
      s.work.sc_dist(i, j) = (i * j) % 3 ? nan_value : 2.0;
      s.work.sc_unit(i, j) = {nan_value, 0.0, 0.0};
      s.work.sheet_pair(i, j) = (i * 7 + j) % 5 - 2;
    }
  }
  Diagnostics diagnostics;
  std::vector<double> exposure;
  solvent_exposure(s.residues, exposure, s.work, distinct_tables(), diagnostics);
  EXPECT_EQ(exposure.size(), static_cast<std::size_t>(n) + 1);
  sas_ca_term(s.residues, s.work, distinct_tables(), diagnostics);
  triplet_term(s.residues, s.work, distinct_tables());
  s.packing();
}

}  // namespace
}  // namespace cg

#include <filesystem>

#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "io/pdb_reader.hpp"
#include "support/learned_backbone.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"

namespace cg {
namespace {

// Real structures, prepared as for scoring, with a synthetic parameter set
// whose backbone rows are learned from real structures (so that helices and
// strands appear): the three terms give finite totals, the solvent term
// reports no overlap, and over the set every packing sub-total is exercised.
TEST(TermsB, RealStructuresWithSyntheticTables) {
  namespace fs = std::filesystem;
  EnergyTables tables = test::make_synthetic_tables(11);
  ASSERT_GT(test::learn_backbone_tables(tables, test::backbone_training_files()), 1000);
  const Weights weights;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(test::shared_dir()) / "structures")) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".pdb" || ext == ".ent") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 30u);

  // Structures above this size take long in the sanitizer build and add no
  // case the others lack; the benchmark scores the largest one.
  constexpr int largest_checked = 1500;
  std::array<bool, 6> sub_total_seen{};
  bool sas_seen = false, tri_seen = false;
  int scored = 0;
  Structure residues;
  for (const fs::path& f : files) {
    const std::string base = f.filename().string();
    std::ostringstream reader_messages;
    const ImportStatus status = import_pdb(max_residues, f.string(), residues, reader_messages);
    const int n = status.n;
    if (n < 3 || n > largest_checked) continue;
    WorkArrays work(n);
    Diagnostics prepare_diagnostics;
    prepare_structure(residues, work, tables, prep_needs(weights), prepare_diagnostics);

    Diagnostics diagnostics;
    const double sas = sas_ca_term(residues, work, tables, diagnostics);
    const double tri = triplet_term(residues, work, tables);
    std::array<double, 6> packing_parts{};
    const double packing = packing_term(residues, work, tables, packing_parts);
    EXPECT_TRUE(diagnostics.empty()) << base;
    EXPECT_TRUE(std::isfinite(sas)) << base;
    EXPECT_TRUE(std::isfinite(tri)) << base;
    EXPECT_TRUE(std::isfinite(packing)) << base;
    EXPECT_EQ(packing, ((((0.0 + packing_parts[0]) + packing_parts[1]) + packing_parts[2]) + packing_parts[3] + packing_parts[4]) + packing_parts[5]) << base;
    for (int k = 0; k < 6; ++k) sub_total_seen[k] = sub_total_seen[k] || packing_parts[k] != 0.0;
    sas_seen = sas_seen || sas != 0.0;
    tri_seen = tri_seen || tri != 0.0;
    ++scored;
  }
  EXPECT_GE(scored, 30);
  EXPECT_TRUE(sas_seen);
  EXPECT_TRUE(tri_seen);
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(sub_total_seen[k]) << "packing_parts(" << k + 1 << ")";
}

}  // namespace
}  // namespace cg
