// Triplet term on small hand-built structures: coarse types, secondary-
// structure classes, distance cut-offs, states and clashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "energy/triplet.hpp"
#include "term_fixtures.hpp"

namespace cg {
namespace {

using namespace test;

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

// The packed count of a distance, looked up by its ceiling, holds in field
// f exactly whether d <= cut_values[f]: at, just below and just above every
// cut-off, and for 0, -0, not-a-number, infinite and far distances.
TEST(TripletWithinFields, MatchTheComparisonsAtEveryCutOff) {
  using namespace triplet_detail;
  std::vector<double> distances = {0.0, -0.0, 1e-300, 0.5, 3.8, 16.5, 1e9, std::nan(""),
                                   std::numeric_limits<double>::infinity()};
  for (const double cut : cut_values)
    for (const double d : {cut, std::nextafter(cut, 0.0), std::nextafter(cut, 100.0), cut - 0.5, cut + 0.5})
      distances.push_back(d);
  for (const double d : distances) {
    const std::uint32_t fields = within_fields(d);
    for (std::size_t f = 0; f < cut_values.size(); ++f)
      EXPECT_EQ((fields >> (count_bits * f)) & count_mask, d <= cut_values[f] ? 1u : 0u) << d << " field " << f;
  }
}

TEST(TripletClash, TheTestWithoutTheCentroidsAgreesWithTheFullTestAcrossTheDistance) {
  using namespace triplet_detail;
  // The difference of two sums of three C-alphas, three times the centroid
  // separation, swept across 3 x the clash distance in several directions.
  const auto full_test = [](const Vec3& d) {
    const Vec3 v{d[0] / 3.0, d[1] / 3.0, d[2] / 3.0};
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < triplet_clash_distance;
  };
  const double at_bound = 3.0 * triplet_clash_distance;
  int checked = 0, clashes = 0;
  for (const Vec3& direction : {Vec3{1, 0, 0}, Vec3{0.6, 0.8, 0}, Vec3{0.48, 0.6, 0.64}, Vec3{-0.36, 0.48, -0.8}})
    for (const double scale : {1e-15, 1e-12, 1e-10, 1e-9, 1e-8, 1e-6, 1e-3})
      for (int step = -40; step <= 40; ++step) {
        const double length = at_bound * (1.0 + scale * step / 20.0);
        const Vec3 d{direction[0] * length, direction[1] * length, direction[2] * length};
        EXPECT_EQ(centroids_clash(d), full_test(d)) << "scale " << scale << " step " << step;
        ++checked;
        clashes += full_test(d);
      }
  EXPECT_GT(clashes, 0);
  EXPECT_LT(clashes, checked);
  // Differences within an ulp or two of the bound whose squared length
  // alone decides the other way than the centroids do.
  for (const Vec3& d : {Vec3{1.9142652810828693, 3.7062132234003746, -11.251647522755631},
                        Vec3{-8.6577642257478793, -3.2196749112173828, 7.6600791169176272},
                        Vec3{-0.41524450707800287, 11.355552899760406, 3.8573294311070407},
                        Vec3{2.8577952054307656, 11.515931683197806, -1.7934112834868294}}) {
    const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    EXPECT_NE(squared < at_bound * at_bound, full_test(d));
    EXPECT_EQ(centroids_clash(d), full_test(d));
  }
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (const Vec3& d : {Vec3{std::nan(""), 0, 0}, Vec3{inf, 0, 0}, Vec3{-inf, 1, 1}, Vec3{0, 0, 0}})
    EXPECT_EQ(centroids_clash(d), full_test(d));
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

}  // namespace
}  // namespace cg
