// The solvent-accessibility, triplet and packing terms together, on input
// no hand-built case covers: odd values everywhere, and real structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "energy/packing.hpp"
#include "energy/sas_ca.hpp"
#include "energy/triplet.hpp"
#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "io/pdb_reader.hpp"
#include "support/learned_backbone.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"
#include "term_fixtures.hpp"

namespace cg {
namespace {

using namespace test;

// Not-a-number geometry, type codes outside 1..20, unknown letters and every
// ladder state: the terms still read only inside their tables (the sanitizer
// build checks the reads) and give an answer.
TEST(SasTripletPackingTerms, OddInputStaysInsideTables) {
  const int n = 40;
  PreparedChain s(n);
  const std::string letters = "HHHHSSSSXLHSHHSSSSSSHHHHHLLSSSLHHHHHSSSL";
  s.letters(letters);
  for (int i = 1; i <= n; ++i) {
    const int codes[] = {0, 21, -3, 1000, GLY, PRO, ALA, SER};
    s.residues(i).type = codes[i % 8];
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

// Real structures, prepared as for scoring, with a synthetic parameter set
// whose backbone rows are learned from real structures (so that helices and
// strands appear): the three terms give finite totals, the solvent term
// reports no overlap, and over the set every packing sub-total is exercised.
TEST(SasTripletPackingTerms, RealStructuresWithSyntheticTables) {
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
