// Scoring in memory: the rows of one file handed back as cgscore --format
// tsv prints them, and a bare C-alpha trace scored as a file holding only
// those C-alpha atoms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/residue.hpp"
#include "driver/batch_run.hpp"
#include "driver/ca_trace.hpp"
#include "driver/result_writer.hpp"
#include "driver/score_run.hpp"
#include "params/loader.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"
#include "support/traces.hpp"

namespace cg {
namespace {

const EnergyTables& real_tables() {
  static const EnergyTables tables = load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata");
  return tables;
}

std::string structure(const std::string& file) { return test::shared_dir() + "/structures/" + file; }

// The rows score_names prints in tsv mode for `names`, without the header.
std::vector<std::string> printed_rows(const std::vector<std::string>& names, RunOptions options) {
  options.format = OutputFormat::tsv;
  options.inputs = names;
  std::istringstream in;
  std::ostringstream out, err;
  score_names(in, out, err, {real_tables(), Weights{}}, options);
  std::vector<std::string> rows = test::split_lines(out.str());
  rows.erase(rows.begin());
  return rows;
}

TEST(FileRows, EqualThePrintedRowsForEveryModelChainAndFailure) {
  const std::vector<std::string> names = {structure("1crn.pdb"), structure("1a8o.cif"),
                                          structure("1d3z.pdb"), "absent.pdb"};
  for (const bool apart : {false, true}) {
    RunOptions options;
    options.all_models = options.each_chain = apart;
    std::vector<std::string> got;
    ScoringScratch scratch;
    std::ostringstream err;
    for (const std::string& name : names)
      for (const ResultRow& row : score_file_rows(name, {real_tables(), Weights{}},
                                                  {.all_models = apart, .each_chain = apart}, scratch, err))
        got.push_back(tsv_row(row));
    EXPECT_EQ(got, printed_rows(names, options)) << "models and chains apart: " << apart;
  }
}

// The C-alpha records of the first model of a shared PDB file, with the
// trace they hold.
struct Trace {
  std::string records;
  std::vector<Vec3> ca;
  std::string sequence;
};

Trace c_alpha_trace(const std::string& file) {
  Trace t;
  for (const std::string& line : test::split_lines(test::read_file(structure(file)))) {
    if (line.starts_with("ENDMDL")) break;
    if (!line.starts_with("ATOM") || line.substr(12, 4) != " CA " ||
        (line[16] != ' ' && line[16] != 'A'))
      continue;
    t.records += line + "\n";
    t.ca.push_back({std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)),
                    std::stod(line.substr(46, 8))});
    const int type = residue_type_code(line.substr(17, 3));
    t.sequence += std::string("GAVILSTDNEQKRCMFYWHP").at(static_cast<std::size_t>(type) - 1);
  }
  return t;
}

// The trace scores as the file of its C-alpha records, also with its
// sequence in lower case, and with residues of unknown names: X in the
// sequence, UNK in the file (the reader's glycine), named UNK in the
// per-residue rows of both.
TEST(CaTrace, ScoresAsTheFileOfItsCAlphaAtoms) {
  struct Case {
    const char* file;
    const char* what;
    bool lower;
    int unknown_every;  // every k-th residue renamed UNK and written X; 0: none
  };
  for (const Case& c : {Case{"1aki.pdb", "as read", false, 0}, Case{"1d3z.pdb", "as read", false, 0},
                        Case{"1d3z.pdb", "lower case", true, 0}, Case{"1aki.pdb", "unknown residues", false, 5},
                        Case{"1aki.pdb", "unknown residues, lower case", true, 7}}) {
    Trace t = c_alpha_trace(c.file);
    if (c.unknown_every > 0) {
      std::vector<std::string> lines = test::split_lines(t.records);
      t.records.clear();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if ((i + 1) % static_cast<std::size_t>(c.unknown_every) == 0) {
          lines[i].replace(17, 3, "UNK");
          t.sequence[i] = 'X';
        }
        t.records += lines[i] + "\n";
      }
    }
    if (c.lower)
      for (char& letter : t.sequence) letter = static_cast<char>(letter - 'A' + 'a');
    const test::ScopedTempDir dir("ca_trace");
    const std::string path = dir.path() + "/trace.pdb";
    test::write_file(path, t.records);
    ScoringScratch scratch;
    std::ostringstream err;
    std::vector<ResidueRow> file_residues, trace_residues;
    const ResultRow from_file =
        score_file_rows(path, {real_tables(), Weights{}}, ReadChoice{}, scratch, err, &file_residues).at(0);
    ResultRow from_trace =
        score_ca_trace(t.ca, t.sequence, path, {real_tables(), Weights{}}, scratch, err, &trace_residues);
    ASSERT_EQ(from_trace.status, RowStatus::ok) << c.file << ", " << c.what;
    from_trace.chain = from_file.chain;  // a trace has none
    EXPECT_EQ(tsv_row(from_trace), tsv_row(from_file)) << c.file << ", " << c.what;
    ASSERT_EQ(trace_residues.size(), file_residues.size());
    for (std::size_t i = 0; i < file_residues.size(); ++i) {
      EXPECT_EQ(trace_residues[i].name, file_residues[i].name) << c.file << ", " << c.what << ", residue " << i + 1;
      EXPECT_EQ(trace_residues[i].weighted_total, file_residues[i].weighted_total) << c.file << ", " << c.what;
    }
  }
}

TEST(CaTrace, SizesAndLettersAsForAFile) {
  ScoringScratch scratch;
  std::ostringstream err;
  const auto score = [&](std::size_t n, const std::string& sequence) {
    return score_ca_trace(std::vector<Vec3>(n, Vec3{}), sequence, "t", {real_tables(), Weights{}},
                          scratch, err);
  };
  const ResultRow small = score(2, "GA");
  EXPECT_EQ(small.status, RowStatus::too_small);
  EXPECT_EQ(small.reason, "2 residues read, at least 3 needed");
  const ResultRow large = score(max_residues + 1, std::string(max_residues + 1, 'A'));
  EXPECT_EQ(large.status, RowStatus::too_large);
  EXPECT_EQ(large.reason, "more than 5000 residues");
  EXPECT_THROW(score(3, "GA"), InputError);
  for (const char* bad : {"GAB", "GA?", "GA ", "GAj"}) EXPECT_THROW(score(3, bad), InputError) << bad;
  // Letters as residue types: either case the same, X glycine's, 21 letters in all.
  int accepted = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const int type = residue_type_of_letter(letter);
    EXPECT_EQ(residue_type_of_letter(static_cast<char>(letter - 'A' + 'a')), type) << letter;
    accepted += type != 0;
  }
  EXPECT_EQ(accepted, 21);
  EXPECT_EQ(residue_type_of_letter('X'), type_gly);
  EXPECT_EQ(residue_type_of_letter('B'), 0);
  EXPECT_EQ(residue_type_of_letter('w'), residue_type_code("TRP"));
}

// A trace's diagnostics go to the error stream under its name, every one of
// them (a trace has no chains whose boundaries would explain a break).
TEST(CaTrace, ChainBreaksReportedUnderItsName) {
  // A helix torn apart between residues 4 and 5: units 3, 4 (twice) and 5.
  std::vector<Vec3> torn = test::alpha_helix_trace(8);
  for (std::size_t i = 4; i < 8; ++i) torn[i][2] += 6.0;
  ScoringScratch scratch;
  std::ostringstream err;
  const ResultRow row = score_ca_trace(torn, "AAAAAAAA", "torn", {real_tables(), Weights{}}, scratch, err);
  EXPECT_EQ(row.status, RowStatus::ok);
  EXPECT_EQ(err.str(),
            "torn: warning: chain is broken at residue            3\n"
            "torn: warning: chain is broken at residue            4\n"
            "torn: warning: chain is broken at residue            4\n"
            "torn: warning: chain is broken at residue            5\n");
}

}  // namespace
}  // namespace cg
