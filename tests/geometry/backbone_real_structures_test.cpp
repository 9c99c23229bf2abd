// The backbone rebuild and the C-alpha secondary structure on real
// structures, with backbone tables trained on other real structures.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iostream>

#include "geometry/prepare.hpp"
#include "geometry/primitives.hpp"
#include "support/realistic_backbone.hpp"
#include "support/traces.hpp"

namespace cg {
namespace {

using test::BackboneSegment;

struct Deviation {
  double sum = 0.0;
  long count = 0;
  void add(const Vec3& a, const Vec3& b) {
    const Vec3 d = difference(a, b);
    sum += dot(d, d);
    ++count;
  }
  double rmsd() const { return std::sqrt(sum / static_cast<double>(count)); }
};

struct Agreement {
  long both = 0, file_only = 0, ours_only = 0;
  double recall() const { return static_cast<double>(both) / static_cast<double>(both + file_only); }
  double precision() const { return static_cast<double>(both) / static_cast<double>(both + ours_only); }
};

class RealStructures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stats_ = new BackboneSamples;
    tables_ = test::trained_backbone_tables(test::backbone_training_files(CG_SHARED_DIR), stats_).release();
  }
  static void TearDownTestSuite() {
    delete tables_;
    delete stats_;
  }
  static BackboneSamples* stats_;
  static EnergyTables* tables_;
};
BackboneSamples* RealStructures::stats_ = nullptr;
EnergyTables* RealStructures::tables_ = nullptr;

TEST_F(RealStructures, RebuiltBackboneLiesNearTheRealOne) {
  const auto rows_seen = [](const auto& rows) {
    return std::count_if(rows.begin(), rows.end(), [](const auto& row) { return !row.empty(); });
  };
  std::cout << "trained on " << stats_->units_used << " peptide units (" << rows_seen(stats_->rows[0])
            << " trans rows, " << rows_seen(stats_->rows[1]) << " cis rows)\n";
  Deviation all_n, all_c, all_o, all_cb;
  for (const char* id : {"1ubq", "1crn", "4hhb", "1aki"}) {
    Deviation n_dev, c_dev, o_dev, cb_dev;
    Agreement helix, strand;
    for (const BackboneSegment& seg : test::read_backbone_segments(std::string(CG_SHARED_DIR) + "/structures/" + id + ".pdb")) {
      const int n = seg.n;
      Structure r = seg.residues;
      WorkArrays work(n);
      Diagnostics diagnostics;
      prepare_structure(r, work, *tables_, PrepNeeds::all(), diagnostics);
      EXPECT_TRUE(diagnostics.empty()) << id;
      // Unit 1 is left out: N(1) and the first frame follow fixed rules.
      for (int i = 2; i <= n - 1; ++i) {
        const Residue &real = seg.residues(i), &built = r(i);
        n_dev.add(real.atom(slot_n), built.atom(slot_n));
        c_dev.add(real.atom(slot_c), built.atom(slot_c));
        o_dev.add(real.atom(slot_o), built.atom(slot_o));
        if (real.type != type_gly && real.has(slot_cb)) cb_dev.add(real.atom(slot_cb), built.atom(slot_cb));
      }
      n_dev.add(seg.residues(n).atom(slot_n), r(n).atom(slot_n));
      for (int i = 1; i <= n; ++i) {
        const bool ours = r(i).ss == 'H', file = seg.helix[static_cast<std::size_t>(i - 1)];
        helix.both += ours && file;
        helix.file_only += file && !ours;
        helix.ours_only += ours && !file;
        const bool ours_s = r(i).ss == 'S', file_s = seg.strand[static_cast<std::size_t>(i - 1)];
        strand.both += ours_s && file_s;
        strand.file_only += file_s && !ours_s;
        strand.ours_only += ours_s && !file_s;
      }
    }
    std::cout << std::fixed << std::setprecision(3) << id << ": RMSD N " << n_dev.rmsd() << " C " << c_dev.rmsd()
              << " O " << o_dev.rmsd() << " CB " << cb_dev.rmsd() << " A over " << n_dev.count
              << " residues; HELIX residues assigned H " << helix.recall() << ", H inside HELIX "
              << helix.precision() << "; SHEET residues assigned S " << strand.recall() << ", S inside SHEET "
              << strand.precision() << "\n";
    // Loops hold a few flipped peptides whose O the row layout cannot tell
    // apart, hence the looser bound for O.
    EXPECT_LT(n_dev.rmsd(), 0.35) << id;
    EXPECT_LT(c_dev.rmsd(), 0.4) << id;
    EXPECT_LT(o_dev.rmsd(), 1.0) << id;
    EXPECT_LT(cb_dev.rmsd(), 0.45) << id;
    EXPECT_GT(helix.recall(), 0.75) << id;
    EXPECT_GT(helix.precision(), 0.8) << id;
    // Two consecutive bridges make a strand, so ladder ends stay "L"; but
    // every "S" lies in a SHEET record (haemoglobin has none, and no "S").
    if (strand.both + strand.file_only > 0) {
      EXPECT_GT(strand.recall(), 0.4) << id;
      EXPECT_GT(strand.precision(), 0.9) << id;
    } else {
      EXPECT_EQ(strand.ours_only, 0) << id;
    }
    for (auto [all, one] : {std::pair{&all_n, &n_dev}, {&all_c, &c_dev}, {&all_o, &o_dev}, {&all_cb, &cb_dev}}) {
      all->sum += one->sum;
      all->count += one->count;
    }
  }
  std::cout << "all four: RMSD N " << all_n.rmsd() << " C " << all_c.rmsd() << " O " << all_o.rmsd() << " CB "
            << all_cb.rmsd() << " A\n";
}

TEST_F(RealStructures, IdealTracesGetTheirLetters) {
  struct Case {
    const char* what;
    std::vector<Vec3> ca;
    const char* letters;
    bool antiparallel;
  };
  // A hairpin: two ideal strands 4.8 A apart (their pleats in phase), the
  // second running back over the first.
  std::vector<Vec3> hairpin = test::strand_trace(7);
  for (int i = 6; i >= 0; --i) {
    const Vec3& below = hairpin[static_cast<std::size_t>(i)];
    hairpin.push_back({below[0], below[1], 4.8});
  }
  const Case cases[] = {
      // Unit 1's frame borrows the following link, so the carbonyl of
      // residue 1 is too far off to accept from residue 5 and the helix
      // starts one residue late.
      {"alpha helix", test::alpha_helix_trace(16), "LLHHHHHHHHHHHHHL", false},
      {"extended strand", test::strand_trace(10), "LLLLLLLLLL", false},
      {"hairpin", hairpin, "LSSSSLLLLSSSSL", true},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.ca.size());
    Structure r = test::residues_from_trace(c.ca);
    WorkArrays work(n);
    Diagnostics diagnostics;
    prepare_structure(r, work, *tables_, PrepNeeds::all(), diagnostics);
    std::string letters;
    for (int i = 1; i <= n; ++i) letters += r(i).ss;
    EXPECT_EQ(letters, c.letters) << c.what;
    int plus2 = 0, other = 0;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        plus2 += work.sheet_pair(i, j) == 2;
        other += work.sheet_pair(i, j) != 0 && std::abs(work.sheet_pair(i, j)) != 2;
      }
    EXPECT_EQ(plus2 > 0, c.antiparallel) << c.what;
    EXPECT_EQ(other, 0) << c.what;
  }
}

}  // namespace
}  // namespace cg
