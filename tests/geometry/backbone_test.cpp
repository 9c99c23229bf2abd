// Backbone rebuild from the C-alpha trace: table row choice, cis peptides,
// chain-break warnings and the placement of N, C, O, H and C-beta.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "geometry/backbone.hpp"
#include "geometry/prepare.hpp"
#include "support/diagnostic_print.hpp"
#include "support/traces.hpp"

namespace cg {
namespace {

using test::alpha_helix_trace;
using test::residues_from_trace;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Backbone, SpanBins) {
  struct Case {
    double span;
    int bin;
    bool broken;
  };
  const Case cases[] = {
      {8.0, 1, true},           // the chain-break example
      {7.9, 1, true},           // (7.6 - 7.9) / 0.3 in single-precision constants is just below -1
      {7.89, 1, false},         // truncation toward zero keeps -0.96 in bin 1
      {7.6, 1, false},          //
      {7.599999904632568, 1, false},
      {7.3, 1, false},          // 0.99999964 truncates to 0
      {7.0, 2, false},          //
      {4.9, 9, false},          // 8.99999966 truncates to 8
      {4.6, 10, false},         //
      {3.8, 10, false},         // clamped to the last bin without a message
      {nan, 1, true},           // as the x86 conversion: lowest integer, then clamped
      {inf, 1, true},
  };
  for (const Case& c : cases) {
    const SpanBin s = span_bin(c.span);
    EXPECT_EQ(s.bin, c.bin) << c.span;
    EXPECT_EQ(s.broken, c.broken) << c.span;
  }
}

TEST(Backbone, DihedralBins) {
  struct Case {
    double degrees;
    int bin;
  };
  const Case cases[] = {{180.0, 36}, {-180.0, 1}, {179.9, 36}, {170.0, 36}, {169.99, 35}, {-170.0, 2},
                        {-170.0001, 1}, {0.0, 19}, {-0.5, 18}, {200.0, 36}, {-200.0, 1}, {nan, 1}};
  for (const Case& c : cases) EXPECT_EQ(dihedral_bin(c.degrees), c.bin) << c.degrees;
}

TEST(Backbone, CisWindow) {
  struct Case {
    double length;
    bool cis;
  };
  const Case cases[] = {{3.299999952316284, true}, {3.3, false},  {2.700000047683716, false},
                        {2.7, false},              {3.0, true},   {3.8, false},
                        {2.7000001, true},         {nan, false}};
  for (const Case& c : cases) EXPECT_EQ(is_cis_peptide(c.length), c.cis) << c.length;
}

TEST(Backbone, RowCombinesSpanAndDihedralBins) {
  // a = trunc(2.6 / 0.3) + 1 = 9, b = trunc(1.6 / 0.3) + 1 = 6, c = 23 + 1 = 24.
  const BackboneRow row = backbone_row(5.0, 6.0, 50.0, 3.8);
  EXPECT_EQ(row.k, 8 * 360 + 5 * 36 + 24);
  EXPECT_FALSE(row.cis);
  EXPECT_FALSE(row.broken_before || row.broken_after);
  EXPECT_EQ(backbone_row(3.0, 3.0, 180.0, 3.8).k, 3600);
  EXPECT_EQ(backbone_row(9.0, 9.0, -180.0, 3.0).k, 1);
  EXPECT_TRUE(backbone_row(9.0, 9.0, -180.0, 3.0).cis);
}

// Tables whose N column encodes its own row: trans rows put N at distance k
// along the frame's x axis, cis rows along y. C, O and H sit at fixed,
// non-collinear frame coordinates.
std::unique_ptr<EnergyTables> row_coded_tables() {
  auto t = std::make_unique<EnergyTables>();
  for (int k = 1; k <= backbone_rows; ++k) {
    const double kk = k;
    const double xn[3] = {kk, 0, 0}, xn_cis[3] = {0, kk, 0};
    const double xc[3] = {1.4, 0.9, 0.2}, xo[3] = {1.6, 2.0, 0.3}, xh[3] = {2.9, -0.8, 0.1};
    for (int c = 1; c <= 3; ++c) {
      t->frame_n(c, k) = xn[c - 1];
      t->frame_n_cis(c, k) = xn_cis[c - 1];
      t->frame_c(c, k) = t->frame_c_cis(c, k) = xc[c - 1];
      t->frame_o(c, k) = t->frame_o_cis(c, k) = xo[c - 1];
      t->frame_h(c, k) = t->frame_h_cis(c, k) = xh[c - 1];
    }
  }
  return t;
}

// The row unit i used, read back from N(i+1) (trans tables).
int trans_row_used(const Structure& r, int i) {
  return static_cast<int>(std::lround(point_distance(r(i).atom(slot_ca), r(i + 1).atom(slot_n))));
}

struct Rebuilt {
  Structure residues;
  WorkArrays work;
  Diagnostics diagnostics;
};

Rebuilt rebuild(const std::vector<Vec3>& ca, const EnergyTables& tables, std::string_view types = {}) {
  Rebuilt out{residues_from_trace(ca, types), WorkArrays(static_cast<int>(ca.size())), {}};
  ca_angles_and_dihedrals(out.residues, out.work);
  add_backbone(out.residues, out.work, tables, out.diagnostics);
  return out;
}

TEST(Backbone, EachUnitUsesTheRowOfItsSpansAndDihedral) {
  const auto tables = row_coded_tables();
  // An ideal helix, irregularly distorted so that spans differ by unit.
  std::vector<Vec3> ca = alpha_helix_trace(8);
  const int n = 8;
  for (int i = 0; i < n; ++i) ca[i][0] += 0.35 * std::sin(1.7 * i * i);
  // d(i) = |CA(i+1) - CA(i-1)|, with d(1) = d(2) and d(n) = d(n-1).
  const auto span = [&](int i) {
    const int j = std::clamp(i, 2, n - 1);
    return point_distance(ca[j - 2], ca[j]);
  };
  Rebuilt b = rebuild(ca, *tables);
  EXPECT_TRUE(b.diagnostics.empty());
  // End dihedrals copied from their neighbours, in order.
  EXPECT_EQ(b.work.ca_dihedral(1), b.work.ca_dihedral(2));
  EXPECT_EQ(b.work.ca_dihedral(n - 1), b.work.ca_dihedral(n - 2));
  EXPECT_EQ(b.work.ca_dihedral(n), b.work.ca_dihedral(n - 2));
  for (int i = 1; i <= n - 1; ++i) {
    const int expected = backbone_row(span(i), span(i + 1), b.work.ca_dihedral(i), point_distance(ca[i - 1], ca[i])).k;
    EXPECT_EQ(trans_row_used(b.residues, i), expected) << "unit " << i;
    EXPECT_FALSE(b.residues(i + 1).cis_peptide);
  }
  // Spans differ along the chain; the end units take their dihedral bin
  // from the neighbouring dihedral (about 50 degrees), not from 0 (bin 19).
  std::set<int> rows;
  for (int i = 1; i <= n - 1; ++i) rows.insert(trans_row_used(b.residues, i));
  EXPECT_GT(rows.size(), 2u);
  EXPECT_GE((trans_row_used(b.residues, 1) - 1) % 36 + 1, 23);
  EXPECT_GE((trans_row_used(b.residues, n - 1) - 1) % 36 + 1, 23);
  // The same choice, unit by unit, for other callers.
  WorkArrays work(n);
  ca_angles_and_dihedrals(b.residues, work);
  const PeptideUnits units = peptide_units(b.residues, work);
  ASSERT_EQ(units.count(), n - 1);
  for (int i = 1; i <= n - 1; ++i) {
    EXPECT_EQ(units(i).row.k, trans_row_used(b.residues, i));
    const Vec3 along = normalized(difference(b.residues(i + 1).atom(slot_n), b.residues(i).atom(slot_ca)));
    EXPECT_NEAR(dot(along, units(i).frame.x), 1.0, 1e-12);
  }
}

TEST(Backbone, FirstUnitFrameUsesFollowingLink) {
  const std::vector<Vec3> ca = alpha_helix_trace(5);
  const Structure r = residues_from_trace(ca);
  const Frame f1 = peptide_frame(1, r);
  EXPECT_EQ(f1.x, normalized(difference(ca[1], ca[0])));
  EXPECT_EQ(f1.y, cross_product(f1.x, difference(ca[2], ca[1])));
  EXPECT_EQ(f1.z, cross_product(f1.x, f1.y));
  const Frame f2 = peptide_frame(2, r);
  const Frame a = axis(ca[0], ca[1], ca[2]);
  EXPECT_EQ(f2.x, a.x);
  EXPECT_EQ(f2.y, a.y);
  EXPECT_EQ(f2.z, a.z);
}

TEST(Backbone, ChainBreakWarnsForEveryUnitWhoseSpanIsTooLong) {
  const auto tables = row_coded_tables();
  // A planar zigzag with every span 8.0 A: each unit warns for both spans.
  std::vector<Vec3> zigzag;
  for (int i = 0; i < 5; ++i) zigzag.push_back({4.0 * i, i % 2 == 0 ? 0.0 : 1.5, 0.0});
  Rebuilt b = rebuild(zigzag, *tables);
  const auto chain_break = [](int i) { return Diagnostic{DiagnosticKind::chain_break, i}; };
  Diagnostics expected;
  for (int i = 1; i <= 4; ++i)
    for (int twice = 0; twice < 2; ++twice) expected.push_back(chain_break(i));
  EXPECT_EQ(b.diagnostics, expected);
  // Rebuilt anyway, from span bin 1.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ((trans_row_used(b.residues, i) - 1) / 360 + 1, 1);

  // A helix torn apart between residues 4 and 5: spans d(4) and d(5) cross
  // the gap, so unit 3 warns once, unit 4 twice and unit 5 once.
  std::vector<Vec3> torn = alpha_helix_trace(8);
  for (int i = 4; i < 8; ++i) torn[i][2] += 6.0;
  ASSERT_LT(point_distance(torn[1], torn[3]), 7.9);
  ASSERT_GT(point_distance(torn[2], torn[4]), 7.9);
  ASSERT_GT(point_distance(torn[3], torn[5]), 7.9);
  ASSERT_LT(point_distance(torn[4], torn[6]), 7.9);
  EXPECT_EQ(rebuild(torn, *tables).diagnostics,
            (Diagnostics{chain_break(3), chain_break(4), chain_break(4), chain_break(5)}));
}

TEST(Backbone, CisPeptideAtTheExactThresholds) {
  const auto tables = row_coded_tables();
  struct Case {
    double length;
    bool cis_peptide;
  };
  const Case cases[] = {
      {3.299999952316284, true}, {3.3, false}, {2.700000047683716, false}, {2.7, false}, {3.0, true}};
  for (const Case& c : cases) {
    const double l = c.length;
    const std::vector<Vec3> ca{{-2.0, -3.0, 0.0}, {0.0, 0.0, 0.0}, {l, 0.0, 0.0}, {l + 2.0, -3.0, 1.0}};
    Structure r = residues_from_trace(ca);
    r(1).cis_peptide = true;            // never written
    r(3).cis_peptide = !c.cis_peptide;  // overwritten
    WorkArrays work(4);
    ca_angles_and_dihedrals(r, work);
    Diagnostics diagnostics;
    add_backbone(r, work, *tables, diagnostics);
    ASSERT_EQ(point_distance(ca[1], ca[2]), l);
    EXPECT_EQ(r(3).cis_peptide, c.cis_peptide) << l;
    EXPECT_FALSE(r(2).cis_peptide);
    EXPECT_FALSE(r(4).cis_peptide);
    EXPECT_TRUE(r(1).cis_peptide);  // residue 1 has no peptide before it
    // A cis unit reads the cis tables: N(3) lies along the frame's y axis.
    const Frame f = peptide_frame(2, r);
    const Vec3 n3 = difference(r(3).atom(slot_n), r(2).atom(slot_ca));
    if (c.cis_peptide) {
      EXPECT_NEAR(std::abs(dot(n3, f.x)), 0.0, 1e-9);
      EXPECT_GT(dot(n3, f.y), 0.5);
    } else {
      EXPECT_GT(dot(n3, f.x), 0.5);
    }
  }
}

TEST(Backbone, AmideHydrogensSkipResidueOneAndProlines) {
  const auto tables = row_coded_tables();
  const std::vector<Vec3> ca = alpha_helix_trace(7);
  Structure r = residues_from_trace(ca, "ALA PRO ALA GLY PRO PRO ALA ");
  WorkArrays work(7);
  const Vec3 marker{-1.0, -2.0, -3.0};
  for (int i = 1; i <= 7; ++i) work.amide_h(i) = marker;
  ca_angles_and_dihedrals(r, work);
  Diagnostics diagnostics;
  add_backbone(r, work, *tables, diagnostics);
  const bool written[] = {false, false, true, true, false, false, true};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(work.amide_h(i) != marker, written[i - 1]) << "residue " << i;
  // H comes from the table row, in the unit's frame at CA(i-1).
  const Frame f = peptide_frame(2, r);
  const Vec3 h = ch_ref(f, {2.9, -0.8, 0.1});
  for (int c = 0; c < 3; ++c) EXPECT_EQ(work.amide_h(3)[c], r(2).atom(slot_ca)[c] + h[c]);
}

TEST(Backbone, PlacesFirstNitrogenAndEveryBetaCarbonWithIdealGeometry) {
  const auto tables = row_coded_tables();
  const std::vector<Vec3> ca = alpha_helix_trace(6);
  Structure r = residues_from_trace(ca, "ALA GLY SER ALA PRO ALA ");
  WorkArrays work(6);
  ca_angles_and_dihedrals(r, work);
  Diagnostics diagnostics;
  add_backbone(r, work, *tables, diagnostics);
  const double deg = 3.141592653589793 / 180.0;
  // N(1): 1.46 A from CA(1), bond angle C-CA-N of 110 degrees.
  EXPECT_NEAR(point_distance(r(1).atom(slot_ca), r(1).atom(slot_n)), 1.4600000381469727, 1e-12);
  EXPECT_NEAR(turn_angle(r(1).atom(slot_c), r(1).atom(slot_ca), r(1).atom(slot_n)) * pi_single / 180.0,
              1.2217304972019767, 1e-12);
  EXPECT_NEAR(dihedral(r(2).atom(slot_n), r(1).atom(slot_c), r(1).atom(slot_ca), r(1).atom(slot_n)),
              60.0 * deg, 1e-9);
  for (int i = 1; i <= 5; ++i) {
    if (r(i).type == type_gly) {
      EXPECT_EQ(r(i).atom(slot_cb)[0], missing);
      continue;
    }
    const Vec3 &n_i = r(i).atom(slot_n), &ca_i = r(i).atom(slot_ca), &c_i = r(i).atom(slot_c),
               &cb = r(i).atom(slot_cb);
    EXPECT_NEAR(point_distance(ca_i, cb), 1.5299999713897705, 1e-12);
    EXPECT_NEAR(turn_angle(c_i, ca_i, cb) * pi_single / 180.0, 1.2217304972019767, 1e-12);
    EXPECT_NEAR(dihedral(n_i, c_i, ca_i, cb), 2.1642083307296174, 1e-9);
  }
  // Residue n: N from the last unit; C, O and C-beta are not built.
  EXPECT_NE(r(6).atom(slot_n)[0], missing);
  EXPECT_EQ(r(6).atom(slot_c)[0], missing);
  EXPECT_EQ(r(6).atom(slot_o)[0], missing);
  EXPECT_EQ(r(6).atom(slot_cb)[0], missing);
}

TEST(Backbone, ShortChainsOnlyMarkTheEndsMissing) {
  const auto tables = row_coded_tables();
  for (int n = 1; n <= 2; ++n) {
    Structure r = residues_from_trace(alpha_helix_trace(n));
    r(1).atom(slot_n) = {1, 2, 3};
    WorkArrays work(n);
    Diagnostics diagnostics;
    add_backbone(r, work, *tables, diagnostics);
    EXPECT_EQ(r(1).atom(slot_n)[0], missing);
    EXPECT_EQ(r(n).atom(slot_c)[0], missing);
    EXPECT_TRUE(diagnostics.empty());
  }
}

}  // namespace
}  // namespace cg
