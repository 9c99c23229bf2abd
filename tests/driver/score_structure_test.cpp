// score_structure, the one sequence every way of scoring goes through: a
// structure handed to it in memory gives the numbers of its file, and the
// structures that give no number say why.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "driver/score_run.hpp"
#include "driver/score_structure.hpp"
#include "energy/quality.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"
#include "support/support.hpp"
#include "support/traces.hpp"

namespace cg {
namespace {

const std::string& data_dir() {
  static const std::string dir = std::string(CG_SOURCE_DIR) + "/energydata";
  return dir;
}

const EnergyTables& real_tables() {
  static const EnergyTables tables = load_parameter_dir(data_dir());
  return tables;
}

const QualityModel& real_quality() {
  static const QualityModel model = load_quality_model(data_dir());
  return model;
}

std::string structure(const std::string& file) { return test::shared_dir() + "/structures/" + file; }

// The residues of a shared file read as the programs read it, scored here
// directly: the total, terms, quality estimates and per-residue rows of the
// file's row, to the last digit.
TEST(ScoreStructure, ResiduesReadGiveTheNumbersOfTheirFile) {
  for (const char* file : {"1crn.pdb", "1ubq.pdb", "1aki.cif"}) {
    ScoringScratch scratch;
    std::ostringstream err;
    std::vector<ResidueRow> file_residues;
    const ResultRow row = score_file_rows(structure(file), {real_tables(), Weights{}, &real_quality()}, ReadChoice{},
                                          scratch, err, &file_residues)
                              .at(0);
    ASSERT_EQ(row.status, RowStatus::ok) << file;

    Structure residues;
    import_pdb(max_residues, structure(file), residues, err);
    WorkArrays work;
    ResidueShares shares;
    std::vector<ResidueRow> residue_rows;
    const StructureScore score = score_structure(residues, {real_tables(), Weights{}, &real_quality()}, work, shares,
                                                 {.residue_rows = &residue_rows});
    ASSERT_EQ(score.status, RowStatus::ok) << file;
    EXPECT_EQ(score.reason, "");
    EXPECT_EQ(score.total, row.total) << file;
    EXPECT_EQ(term_values(score.terms), term_values(row.terms)) << file;
    EXPECT_EQ(score.quality, row.quality) << file;
    EXPECT_EQ(score.native_z, row.native_z) << file;
    ASSERT_EQ(residue_rows.size(), file_residues.size()) << file;
    for (std::size_t i = 0; i < residue_rows.size(); ++i) {
      EXPECT_EQ(residue_rows[i].terms, file_residues[i].terms) << file << " residue " << i + 1;
      EXPECT_EQ(residue_rows[i].weighted_total, file_residues[i].weighted_total) << file << " residue " << i + 1;
      EXPECT_EQ(residue_rows[i].ss, file_residues[i].ss) << file << " residue " << i + 1;
      EXPECT_EQ(residue_rows[i].local_quality, file_residues[i].local_quality) << file << " residue " << i + 1;
      EXPECT_EQ(residue_rows[i].name, "") << "the caller names the rows";
    }
  }
}

// A structure that gives no number: its status and reason, no residue row
// and no quality estimate; the energy is computed (and its diagnostics
// kept) only where it turned out not to be a finite number.
TEST(ScoreStructure, StructuresWithoutANumberSayWhy) {
  Weights nan_weight;
  nan_weight[Term::pairwise] = std::numeric_limits<double>::quiet_NaN();
  std::vector<Vec3> one_point = test::alpha_helix_trace(6);
  one_point[3] = one_point[2];
  std::vector<Vec3> far = test::alpha_helix_trace(6);
  far[4][0] = 1e9;
  struct Case {
    const char* what;
    std::vector<Vec3> ca;
    Weights weights;
    RowStatus status;
    std::string reason;
    bool computed;
  };
  const Case cases[] = {
      {"no residue", {}, Weights{}, RowStatus::too_small, "0 residues read, at least 3 needed", false},
      {"two residues", test::alpha_helix_trace(2), Weights{}, RowStatus::too_small,
       "2 residues read, at least 3 needed", false},
      {"two CAs at one point", one_point, Weights{}, RowStatus::not_scored,
       "CA atoms of residues 3 and 4 at the same point", false},
      {"a coordinate out of reach", far, Weights{}, RowStatus::not_scored,
       "CA of residue 5 (ALA): coordinate 1000000000 beyond what the coordinate field holds (9999999)", false},
      {"a weight not a number", test::alpha_helix_trace(12), nan_weight, RowStatus::not_scored,
       "energy not a finite number", true},
  };
  for (const Case& c : cases) {
    Structure residues = test::residues_from_trace(c.ca);
    WorkArrays work;
    ResidueShares shares;
    std::vector<ResidueRow> residue_rows;
    const StructureScore score = score_structure(residues, {real_tables(), c.weights, &real_quality()}, work, shares,
                                                 {.residue_rows = &residue_rows});
    EXPECT_EQ(score.status, c.status) << c.what;
    EXPECT_EQ(score.reason, c.reason) << c.what;
    EXPECT_EQ(std::isnan(score.total), c.computed) << c.what;
    EXPECT_TRUE(residue_rows.empty()) << c.what;
    EXPECT_TRUE(std::isnan(score.quality) && std::isnan(score.native_z)) << c.what;
  }
}

}  // namespace
}  // namespace cg
