// Per-structure preparation: reset of the input atoms, C-alpha angles and
// dihedrals, and which work arrays the enabled terms cause to be filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "energy/weights.hpp"
#include "geometry/backbone.hpp"
#include "geometry/prepare.hpp"
#include "geometry/primitives.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"
#include "support/diagnostic_print.hpp"
#include "support/support.hpp"
#include "support/traces.hpp"

namespace cg {
namespace {

using test::alpha_helix_trace;
using test::residues_from_trace;

// Every row holds the same, roughly peptide-like frame coordinates.
std::unique_ptr<EnergyTables> constant_tables() {
  // Every backbone row k from 1 to backbone_rows gets identical N, O, C and H frame coordinates,
  // trans and cis alike, so whichever row a residue selects, the rebuilt atoms come out the same.
  auto t = std::make_unique<EnergyTables>();
  const double xn[3] = {2.45, -0.05, 1.05}, xo[3] = {1.95, 0.1, -1.15}, xc[3] = {1.35, 0.05, -0.15},
               xh[3] = {2.95, -0.2, 1.95};
  // Rows and components are both 1-based here, hence the xn[c - 1] lookups.
  for (int k = 1; k <= backbone_rows; ++k)
    for (int c = 1; c <= 3; ++c) {
      t->frame_n(c, k) = t->frame_n_cis(c, k) = xn[c - 1];
      t->frame_o(c, k) = t->frame_o_cis(c, k) = xo[c - 1];
      t->frame_c(c, k) = t->frame_c_cis(c, k) = xc[c - 1];
      t->frame_h(c, k) = t->frame_h_cis(c, k) = xh[c - 1];
    }
  return t;
}

// Only residue 2 has a neighbour on each side, so only it gets a C-alpha angle, and no residue has
// the four points a dihedral needs; this clean trace also raises no diagnostics.
TEST(Prepare, ThreeResidues) {
  const auto tables = constant_tables();
  Structure r = residues_from_trace({{0, 0, 0}, {3.8, 0, 0}, {3.8, 3.8, 0}});
  WorkArrays work(3);
  Diagnostics diagnostics;
  prepare_structure(r, work, *tables, PrepNeeds::all(), diagnostics);
  EXPECT_EQ(work.ca_angle(1), 0.0);
  // With bonds (3.8,0,0) and (0,3.8,0) the cosine is 0, so (acos(0)/(-pi)+1)*180 gives exactly 90
  // in double pi, unlike turn_angle, which reads 90.00007 with its single-precision pi.
  EXPECT_EQ(work.ca_angle(2), 90.0);
  EXPECT_EQ(work.ca_angle(3), 0.0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(work.ca_dihedral(i), 0.0);
  EXPECT_TRUE(diagnostics.empty());
}

TEST(Prepare, AnglesAndDihedralsInDegreesWithDoublePi) {
  std::vector<Vec3> ca = alpha_helix_trace(7);
  // Moving the fourth C-alpha by 0.4 in y makes the angles and dihedrals around it differ from the
  // regular helix values.
  ca[3][1] += 0.4;
  const Structure r = residues_from_trace(ca);
  WorkArrays work(7);
  ca_angles_and_dihedrals(r, work);
  for (int i = 2; i <= 6; ++i) {
    const Vec3 b1 = difference(ca[i - 1], ca[i - 2]), b2 = difference(ca[i], ca[i - 1]);
    // For residue i (ca[i-1]), b1 runs from the previous C-alpha to it and b2 from it to the next,
    // so ca_angle is the interior angle at CA(i). The exact match needs the same operation order,
    // sqrt of dot(b2,b2)*dot(b1,b1).
    EXPECT_EQ(work.ca_angle(i),
              (std::acos(dot(b1, b2) / std::sqrt(dot(b2, b2) * dot(b1, b1))) / (-3.141592653589793) + 1) * 180);
    // turn_angle reports the deviation scaled by pi_single; multiplying by pi_single/pi converts
    // it to double-pi degrees, and 180 minus that agrees within 1e-9.
    EXPECT_NEAR(work.ca_angle(i), 180.0 - turn_angle(ca[i - 2], ca[i - 1], ca[i]) * pi_single / 3.141592653589793,
                1e-9);
  }
  // Dihedral i spans CA(i-1) to CA(i+2), so only rows 2 to n-2 hold one; dihedral returns radians,
  // converted here with double pi.
  for (int i = 2; i <= 5; ++i)
    EXPECT_EQ(work.ca_dihedral(i), dihedral(ca[i - 2], ca[i - 1], ca[i], ca[i + 1]) / 3.141592653589793 * 180.0);
  EXPECT_NEAR(work.ca_dihedral(2), 50.0, 10.0);  // right-handed helix
  // The rows at the chain ends, dihedrals 1, n-1 and n and angles 1 and n, stay at zero.
  EXPECT_EQ(work.ca_dihedral(1), 0.0);
  EXPECT_EQ(work.ca_dihedral(6), 0.0);
  EXPECT_EQ(work.ca_dihedral(7), 0.0);
  EXPECT_EQ(work.ca_angle(1), 0.0);
  EXPECT_EQ(work.ca_angle(7), 0.0);
}

TEST(Prepare, InputAtomsOtherThanCalphaHaveNoInfluence) {
  const auto tables = constant_tables();
  const std::vector<Vec3> ca = alpha_helix_trace(9);
  // One four-character type code per residue, with glycines at positions 1 and 7.
  const char* types = "GLY ARG SER PRO TRP ALA GLY LYS VAL ";
  Structure clean = residues_from_trace(ca, types);
  Structure noisy = residues_from_trace(ca, types);
  // Each non-CA slot gets a distinct junk point, x = i and y = 2k, so any slot that were read back
  // would change the results.
  for (int i = 1; i <= 9; ++i)
    for (int k = 1; k <= max_slots; ++k)
      if (k != slot_ca) noisy(i).atom(k) = {1.0 * i, 2.0 * k, -3.0};
  WorkArrays w1(9), w2(9);
  Diagnostics d1, d2;
  prepare_structure(clean, w1, *tables, PrepNeeds::all(), d1);
  prepare_structure(noisy, w2, *tables, PrepNeeds::all(), d2);
  for (int i = 1; i <= 9; ++i) {
    // Secondary structure and the cis flags come out the same, so neither depends on the junk
    // atoms.
    EXPECT_EQ(clean(i).ss, noisy(i).ss);
    EXPECT_EQ(clean(i).cis_peptide, noisy(i).cis_peptide);
    // Every slot of the type except CA is reset or rebuilt.
    for (int k = 1; k <= atoms_per_res(noisy(i).type); ++k) EXPECT_EQ(clean(i).atom(k), noisy(i).atom(k));
    // Slots 6 and above of each type are reset to missing rather than rebuilt.
    for (int k = 6; k <= atoms_per_res(noisy(i).type); ++k)
      EXPECT_EQ(noisy(i).atom(k), (Vec3{missing, missing, missing}));
    EXPECT_EQ(w1.ca_angle(i), w2.ca_angle(i));
    EXPECT_EQ(w1.ca_dihedral(i), w2.ca_dihedral(i));
  }
  // Side-chain rows stop at 8 because sc_dir is only set for residues before the last one.
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(w1.sc_dir(i), w2.sc_dir(i));
    for (int j = i + 1; j <= 8; ++j) EXPECT_EQ(w1.sc_unit(i, j), w2.sc_unit(i, j));
  }
  // Residue n: only N is rebuilt.
  EXPECT_EQ(noisy(9).atom(slot_c)[0], missing);
  EXPECT_EQ(noisy(9).atom(slot_o)[0], missing);
  EXPECT_EQ(noisy(9).atom(slot_cb)[0], missing);
}

TEST(Prepare, SideChainPointsDirectionsAndUnitVectors) {
  const auto tables = constant_tables();
  const std::vector<Vec3> ca = alpha_helix_trace(6);
  Structure r = residues_from_trace(ca, "GLY ALA GLY SER VAL GLY ");
  WorkArrays work(6);
  Diagnostics diagnostics;
  prepare_structure(r, work, *tables, PrepNeeds::all(), diagnostics);
  // point(i) is the side-chain reference point, CA for glycine and CB otherwise; sc_dist and
  // sc_unit are measured between these points.
  const auto point = [&](int i) { return r(i).type == type_gly ? r(i).atom(slot_ca) : r(i).atom(slot_cb); };
  // Glycine: CA(i) minus the midpoint of its neighbours, not normalised.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(work.sc_dir(3)[c], ca[2][c] - 0.5 * ca[1][c] - 0.5 * ca[3][c]);
  // A glycine at position 1 stands in for its missing predecessor.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(work.sc_dir(1)[c], ca[0][c] - 0.5 * ca[0][c] - 0.5 * ca[1][c]);
  // Other types: the unit vector CA -> CB.
  EXPECT_EQ(work.sc_dir(2), normalized(difference(r(2).atom(slot_cb), r(2).atom(slot_ca))));
  // Valine at position 5 gets a direction of unit length within 1e-15.
  EXPECT_NEAR(dot(work.sc_dir(5), work.sc_dir(5)), 1.0, 1e-15);
  // Side-chain pairs cover rows 1 to 4 with j up to 5 = n - 1. The unit vector runs from point i
  // to point j, each component divided by the stored distance.
  for (int i = 1; i <= 4; ++i)
    for (int j = i + 1; j <= 5; ++j) {
      const Vec3 v = difference(point(j), point(i));
      EXPECT_EQ(work.sc_dist(i, j), std::sqrt(dot(v, v)));
      EXPECT_EQ(work.sc_unit(i, j), (Vec3{v[0] / work.sc_dist(i, j), v[1] / work.sc_dist(i, j), v[2] / work.sc_dist(i, j)}));
    }
  // C-alpha distances do include the last residue, so j runs to n.
  for (int i = 1; i <= 5; ++i)
    for (int j = i + 1; j <= 6; ++j) EXPECT_EQ(work.ca_dist(i, j), point_distance(ca[i - 1], ca[j - 1]));
}

TEST(Prepare, WeightsGateEachArray) {
  const auto tables = constant_tables();
  // Each case records which of the four gated arrays the weights should cause to be filled.
  struct Case {
    const char* what;
    Weights w;
    bool ca_dist, dssp, sc_dir, sc_pairs;
  };
  // only(t) switches every term off and then sets term t to 1.
  const auto only = [](Term t) {
    Weights w = Weights::all_off();
    w[t] = 1.0;
    return w;
  };
  // For example, packing alone needs DSSP, side-chain directions and side-chain pairs but no
  // C-alpha pairs, while hbond alone fills none of the four.
  const Case cases[] = {
      {"all terms", Weights{}, true, true, true, true},
      {"none", Weights::all_off(), false, false, false, false},
      {"hbond only", only(Term::hbond), false, false, false, false},
      {"sas only", only(Term::sas), false, false, true, false},
      {"short range only", only(Term::short_range), true, true, false, false},
      {"triplet only", only(Term::triplet), true, true, false, false},
      {"packing only", only(Term::packing), false, true, true, true},
      {"pairwise only", only(Term::pairwise), false, false, true, true},
      {"three-body only", only(Term::three_body), false, false, true, true},
  };
  const int n = 8;
  // Every cell starts at 12345 (sheet_pair at 77), so any cell the preparation writes reads
  // differently afterwards.
  const double mark = 12345.0;
  const Vec3 vmark{mark, mark, mark};
  for (const Case& cs : cases) {
    Structure r = residues_from_trace(alpha_helix_trace(n), "ALA GLY ALA ALA SER ALA ALA ALA ");
    // Setting ss to 'X' means a DSSP run shows up as changed letters on every residue.
    for (int i = 1; i <= n; ++i) r(i).ss = 'X';
    WorkArrays work(n);
    for (int i = 1; i <= n; ++i) {
      work.sc_dir(i) = vmark;
      work.amide_h(i) = vmark;
      for (int j = 1; j <= n; ++j) {
        work.ca_dist(i, j) = work.sc_dist(i, j) = mark;
        work.sc_unit(i, j) = vmark;
        work.sheet_pair(i, j) = 77;
      }
    }
    Diagnostics diagnostics;
    prepare_structure(r, work, *tables, prep_needs(cs.w), diagnostics);
    // Always: angles, dihedrals and the amide hydrogens of residues 2..n.
    for (int i = 2; i <= n; ++i) EXPECT_NE(work.amide_h(i), vmark) << cs.what;
    // Residue 1 has no predecessor, so its amide hydrogen keeps the marker in every case.
    EXPECT_EQ(work.amide_h(1), vmark) << cs.what;
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(r(i).ss != 'X', cs.dssp) << cs.what;
      // sc_dir is written for rows below n only, and only when side-chain directions are enabled.
      EXPECT_EQ(work.sc_dir(i) != vmark, cs.sc_dir && i < n) << cs.what << " sc_dir " << i;
      // A pair table the preparation fills is replaced as a whole (pairs it
      // does not hold read as computed from the points); the others keep
      // what they held.
      // (Read through a const view: the writable accessors make the cell.)
      const WorkArrays& held = work;
      for (int j = 1; j <= n; ++j) {
        EXPECT_EQ(held.ca_dist(i, j) != mark, cs.ca_dist) << cs.what;
        EXPECT_EQ(held.sc_dist(i, j) != mark, cs.sc_pairs) << cs.what;
        EXPECT_EQ(held.sc_unit(i, j) != vmark, cs.sc_pairs) << cs.what;
        EXPECT_EQ(held.sheet_pair(i, j) == 77, !cs.dssp) << cs.what;
      }
      // What it holds: pairs i < j (side chains: j < n), all within reach here.
      if (cs.ca_dist) {
        // With eight helix residues all within reach, row i lists every later residue, n - i
        // entries.
        EXPECT_EQ(work.ca_partners(i).size(), static_cast<std::size_t>(n - i)) << cs.what;
        for (const auto& p : work.ca_partners(i)) EXPECT_GT(p.col, i) << cs.what;
      }
      if (cs.sc_pairs) {
        // Side-chain partners run from j = i+1 to n-1, so row i holds n-1-i entries and rows n-1
        // and n hold none; for i = 6, n = 8, only j = 7.
        EXPECT_EQ(work.sc_partners(i).size(), static_cast<std::size_t>(i <= n - 2 ? n - 1 - i : 0)) << cs.what;
        for (const auto& p : work.sc_partners(i)) EXPECT_TRUE(p.col > i && p.col < n) << cs.what;
      }
    }
  }
}

TEST(Prepare, ChainBreaksOfTheRebuildAreAppended) {
  const auto tables = constant_tables();
  // A planar zigzag whose spans are all 8 A: both spans of every unit break.
  std::vector<Vec3> zigzag;
  // x grows by 4 per residue while y alternates between 0 and 1.5, so every second neighbour lies
  // exactly 8 apart.
  for (int i = 0; i < 4; ++i) zigzag.push_back({4.0 * i, i % 2 == 0 ? 0.0 : 1.5, 0.0});
  Structure r = residues_from_trace(zigzag);
  WorkArrays work(4);
  // A diagnostic already present must survive at the front. The breaks follow in residue order,
  // two for each of residues 1 to 3.
  const Diagnostic held{DiagnosticKind::atom_overlap, 7};
  Diagnostics diagnostics{held};
  prepare_structure(r, work, *tables, PrepNeeds::all(), diagnostics);
  const auto chain_break = [](int i) { return Diagnostic{DiagnosticKind::chain_break, i}; };
  EXPECT_EQ(diagnostics,
            (Diagnostics{held, chain_break(1), chain_break(1), chain_break(2), chain_break(2), chain_break(3),
                         chain_break(3)}));
}

TEST(Prepare, ShortChainsAreResetButNotRebuilt) {
  const auto tables = constant_tables();
  // One or two residues give no angle or dihedral to compute, but the CB planted at (1,2,3) must
  // still be reset to missing, and no break is reported.
  for (int n = 1; n <= 2; ++n) {
    Structure r = residues_from_trace(alpha_helix_trace(n));
    r(1).atom(slot_cb) = {1, 2, 3};
    WorkArrays work(n);
    Diagnostics diagnostics;
    prepare_structure(r, work, *tables, PrepNeeds::all(), diagnostics);
    EXPECT_EQ(r(1).atom(slot_cb)[0], missing);
    EXPECT_TRUE(diagnostics.empty());
    for (int i = 1; i <= n; ++i) {
      EXPECT_EQ(work.ca_angle(i), 0.0);
      EXPECT_EQ(work.ca_dihedral(i), 0.0);
    }
  }
}

// The side-chain pairs come from the C-alpha search when the C-alpha pairs
// are prepared too, and from a search of their own when they are not (or
// when a side-chain point or the reach is not a finite number): the same
// pairs, in the same order, with the same bits, on every shared structure
// and on near-copies of a real one.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Rows are compared by size, then by column, distance and each unit component bitwise. On a size
// mismatch, ASSERT_EQ returns from the helper before the shorter list is indexed.
void expect_same_side_chain_pairs(const WorkArrays& joined, const WorkArrays& apart, int n, const std::string& what) {
  for (int i = 1; i <= n; ++i) {
    const auto a = joined.sc_partners(i), b = apart.sc_partners(i);
    ASSERT_EQ(a.size(), b.size()) << what << " row " << i;
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].col, b[k].col) << what << " row " << i;
      EXPECT_TRUE(same_bits(a[k].value.dist, b[k].value.dist)) << what << " row " << i;
      for (int c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(a[k].value.unit[c], b[k].value.unit[c])) << what;
    }
  }
}

// Each preparation works on its own copy because it rewrites the input atoms. The first run takes
// every array, the second only the side-chain pairs (their own search), and the third only the
// C-alpha pairs.
void compare_side_chain_ways(const Structure& input, const EnergyTables& tables, const std::string& what) {
  const int n = input.size();
  Structure r1 = input, r2 = input;
  WorkArrays joined(n), apart(n);
  Diagnostics d1, d2;
  prepare_structure(r1, joined, tables, PrepNeeds::all(), d1);
  // The braced list of Prepared values selects exactly those arrays.
  prepare_structure(r2, apart, tables, {Prepared::side_chain_pairs}, d2);
  expect_same_side_chain_pairs(joined, apart, n, what);
  // The C-alpha pairs stay those of a search for them alone, however far
  // the joined search reaches.
  Structure r3 = input;
  WorkArrays alone(n);
  Diagnostics d3;
  prepare_structure(r3, alone, tables, {Prepared::ca_pairs}, d3);
  for (int i = 1; i <= n; ++i) {
    const auto a = joined.ca_partners(i), b = alone.ca_partners(i);
    ASSERT_EQ(a.size(), b.size()) << what << " row " << i;
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k].col, b[k].col) << what << " row " << i;
      EXPECT_TRUE(same_bits(a[k].value, b[k].value)) << what << " row " << i;
    }
  }
}

TEST(Prepare, SideChainPairsAreTheSameFromTheCalphaSearchAndTheirOwn) {
  // Parameters come from the energydata directory of the source tree rather than from the constant
  // tables.
  const EnergyTables tables = load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(test::shared_dir() + "/structures"))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path().string());
  // Sorting fixes the order in which the files are compared.
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const std::string& file : files) {
    Structure residues;
    std::ostringstream messages;
    import_pdb(max_residues, file, residues, messages);
    // Structures with fewer than 3 or more than 3000 residues are skipped, yet at least 35 must
    // still be compared.
    if (residues.size() < 3 || residues.size() > 3000) continue;
    compare_side_chain_ways(residues, tables, file);
    ++compared;
  }
  EXPECT_GE(compared, 35);

  constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(Structure&)> change;
    double contact_cutoff;  // one helix-helix packing cut-off (0: as in the tables)
  };
  // Each case perturbs a copy of 1crn so the searches meet a NaN, distant or coincident C-alphas,
  // or an altered cut-off.
  const std::vector<Case> cases = {
      {"first C-alpha not a number", [](Structure& r) { r(1).atom(slot_ca)[0] = nan_value; }, 0.0},
      {"inner C-alpha far away", [](Structure& r) { r(10).atom(slot_ca) = {1e10, 1e10, 0}; }, 0.0},
      {"last C-alpha far away", [](Structure& r) { r(r.size()).atom(slot_ca) = {0, 0, 1e10}; }, 0.0},
      {"two C-alphas at one point", [](Structure& r) { r(5).atom(slot_ca) = r(20).atom(slot_ca); }, 0.0},
      {"a wide contact cut-off", nullptr, 30.0},
      {"a cut-off not a number", nullptr, nan_value},
  };
  Structure read;
  std::ostringstream messages;
  import_pdb(max_residues, test::shared_dir() + "/structures/1crn.pdb", read, messages);
  // At least 40 residues guarantee that residues 10 and 20, used by the cases, exist.
  ASSERT_GE(read.size(), 40);
  for (const Case& c : cases) {
    Structure residues = read;
    if (c.change) c.change(residues);
    EnergyTables changed = tables;
    // A nonzero cut-off overwrites entry (3,5) in a copy of the tables; 0 keeps the loaded value.
    if (c.contact_cutoff != 0.0) changed.helix_helix_cutoff(3, 5) = c.contact_cutoff;
    compare_side_chain_ways(residues, changed, c.what);
  }
}

}  // namespace
}  // namespace cg
