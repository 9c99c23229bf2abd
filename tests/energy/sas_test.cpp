// Solvent-accessibility term on small hand-built structures: exposure bins,
// sphere caps, the residues scored and overlapping atoms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "energy/sas_ca.hpp"
#include "support/diagnostic_print.hpp"
#include "term_fixtures.hpp"

namespace cg {
namespace {

using namespace test;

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

}  // namespace
}  // namespace cg
