// cgscore --max-residues: the size above which a structure is skipped, 5000
// unless given, 0 for no limit; structures beyond the first record array
// are read again into a larger one, with the reader's reports written once.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/structure.hpp"
#include "driver/batch_run.hpp"
#include "driver/classic_lines.hpp"
#include "driver/command_line.hpp"
#include "driver/diagnostic_text.hpp"
#include "driver/score_run.hpp"
#include "energy/ca_energy.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"
#include "support/pdb_fixtures.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

TEST(MaxResidues, OptionParsing) {
  struct Case {
    std::vector<const char*> args;
    int max_residues;
    std::optional<int> status;
  };
  const Case cases[] = {
      {{"cgscore"}, 5000, std::nullopt},
      {{"cgscore", "--max-residues", "0"}, 0, std::nullopt},
      {{"cgscore", "--max-residues", "70000"}, 70000, std::nullopt},
      {{"cgscore", "--max-residues=12"}, 12, std::nullopt},
      {{"cgscore", "--max-residues", "-1"}, 0, exit_usage},
      {{"cgscore", "--max-residues", "many"}, 0, exit_usage},
      {{"cgscore", "--max-residues"}, 0, exit_usage},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    const ParsedArgs p = parse_cgscore_args(static_cast<int>(c.args.size()), c.args.data(), out, err);
    const std::string what = c.args.size() > 1 ? c.args[1] + std::string(c.args.size() > 2 ? c.args[2] : "") : "";
    EXPECT_EQ(p.exit_status, c.status) << what;
    if (!p.exit_status) {
      EXPECT_EQ(p.options.max_residues, c.max_residues) << what;
    }
    if (p.exit_status == exit_usage) {
      EXPECT_NE(err.str().find("--max-residues"), std::string::npos) << err.str();
    }
  }
}

struct ScoreRun {
  int status;
  std::string out, err;
};

ScoreRun score(const std::string& names, const EnergyTables& tables, int max_residues, int threads = 1) {
  std::istringstream in(names);
  std::ostringstream out, err;
  RunOptions options;
  options.max_residues = max_residues;
  options.threads = threads;
  const int status = score_names(in, out, err, {tables, Weights{}}, options);
  return {status, out.str(), err.str()};
}

// What scoring `file` prints when it is read at once into records enough
// for it: the reader's reports, the warnings and the result line.
std::string scored_at_once(const std::string& file, const EnergyTables& tables) {
  Structure residues(20000);
  std::ostringstream expected;
  const ImportStatus read = import_pdb(20000, file, residues, expected);
  TermEnergies terms;
  Diagnostics diagnostics;
  const double e = ca_energy(residues, tables, Weights{}, terms, diagnostics);
  write_diagnostics(expected, diagnostics);
  expected << format_result_line(file, e) << '\n';
  return expected.str();
}

EnergyTables real_tables() { return load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata"); }

TEST(MaxResidues, LimitDecidesWhichStructuresAreScored) {
  test::ScopedTempDir dir;
  const EnergyTables tables = real_tables();
  struct Case {
    int residues, limit;
    bool scored;
  };
  const Case cases[] = {
      {10, 10, true},   {11, 10, false},    {5000, 5000, true}, {5001, 5000, false},
      {5001, 0, true},  {9999, 0, true},    {9999, 9999, true}, {9999, 9998, false},
      {3, 0, true},
  };  // (the trace numbers residues in four columns: at most 9999)
  for (const Case& c : cases) {
    const std::string file = dir.file("chain" + std::to_string(c.residues) + ".pdb");
    test::write_file(file, test::ca_trace(c.residues));
    const std::string what = std::to_string(c.residues) + " residues, limit " + std::to_string(c.limit);
    const std::string expected = c.scored ? scored_at_once(file, tables)
                                          : " warning: " + file + ": more than " + std::to_string(c.limit) +
                                                " residues; structure not scored\n";
    for (int threads : {1, 2}) {
      // The second copy reuses records grown for the first.
      const ScoreRun r = score(file + "\n" + file + "\n", tables, c.limit, threads);
      EXPECT_EQ(r.status, exit_ok) << what;
      EXPECT_EQ(r.out, expected + expected) << what << ", " << threads << " threads";
    }
  }
}

// The full 6,267 residues of a real virus capsid entry: scored with no limit,
// the same result and messages as reading it into an array large enough at
// once, and the reports of the reading written once although the records
// grow on the way.
TEST(MaxResidues, FullCapsidEntryScoredWithoutLimit) {
  const std::string file = test::shared_dir() + "/structures/2btv.pdb";
  const EnergyTables tables = real_tables();
  const std::string expected = scored_at_once(file, tables);
  ASSERT_NE(expected.find(format_result_line(file, 0.0).substr(0, 25)), std::string::npos);

  for (int limit : {0, 6267}) {
    const ScoreRun r = score(file + "\n", tables, limit);
    EXPECT_EQ(r.status, exit_ok);
    EXPECT_EQ(r.out, expected) << limit;
  }
  const ScoreRun over = score(file + "\n", tables, 6266);
  EXPECT_EQ(over.out, " warning: " + file + ": more than 6266 residues; structure not scored\n");
  const ScoreRun fallback = score(file + "\n", tables, default_max_residues);
  EXPECT_EQ(fallback.out, " warning: " + file + ": more than 5000 residues; structure not scored\n");
}

}  // namespace
}  // namespace cg
