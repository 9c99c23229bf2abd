// Every real structure of the shared folder, read and scored with a synthetic
// parameter set: no crash, the same total twice, and the total equal to the
// weighted sum of its terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "energy/ca_energy.hpp"
#include "io/pdb_reader.hpp"
#include "support/learned_backbone.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"

namespace cg {
namespace {

std::vector<std::string> structure_files() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(test::shared_dir() + "/structures")) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".pdb" || ext == ".ent") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Bitwise equality, so that two not-a-number totals of the same bits compare equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Scores every shared structure that fits twice with `tables`; returns how
// many of them have hydrogen bonds on their rebuilt backbone.
int score_all_twice(const EnergyTables& tables) {
  const Weights weights;
  const std::vector<std::string> files = structure_files();
  EXPECT_FALSE(files.empty());
  Structure residues(max_residues);
  int scored = 0, with_hbonds = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    std::ostringstream messages;
    const ImportStatus status = import_pdb(max_residues, file, residues, messages);
    if (status.over_capacity || status.n < 3) continue;
    // Scoring rebuilds every atom but the C-alphas, so a second run on the
    // rebuilt records must give the very same numbers.
    TermEnergies first, second;
    Diagnostics diagnostics;
    const double e1 = ca_energy(residues, tables, weights, first, diagnostics);
    const double e2 = ca_energy(residues, tables, weights, second, diagnostics);
    EXPECT_TRUE(same_bits(e1, e2)) << e1 << " then " << e2;
    EXPECT_TRUE(std::isfinite(e1)) << e1;
    EXPECT_TRUE(same_bits(e1, weighted_total(first, weights)));
    ++scored;
    if (first[Term::hbond] != 0.0) ++with_hbonds;
  }
  EXPECT_GE(scored, 20);
  return with_hbonds;
}

TEST(ScoreStructures, SharedStructuresScoreTheSameTwice) {
  // Arbitrary backbone rows: rebuilt backbones without hydrogen bonds.
  score_all_twice(test::make_synthetic_tables(7));
}

TEST(ScoreStructures, SharedStructuresWithLearnedBackboneScoreTheSameTwice) {
  // Backbone rows learned from real structures: helices, ladders and
  // hydrogen bonds as real parameters give them.
  EnergyTables tables = test::make_synthetic_tables(11);
  test::learn_backbone_tables(tables, test::backbone_training_files());
  EXPECT_GE(score_all_twice(tables), 20);
}

}  // namespace
}  // namespace cg
