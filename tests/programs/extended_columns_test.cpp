// cgscore --extended as users meet it: the orientation, extended_total and
// half_sphere columns after the others, only when asked for, the same bytes on one
// thread and two, and the refusals (classic output, missing table).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/result_writer.hpp"
#include "energy/orientation_pair.hpp"
#include "support/program_run.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

using test::ProgramRun;
using TempDir = test::ScopedTempDir;

const std::string kStructures = std::string(CG_SHARED_DIR) + "/structures/";
const std::string kTables = std::string(CG_SOURCE_DIR) + "/energydata";

ProgramRun cgscore(const TempDir& work, const std::string& args) {
  return test::run_in(work, CG_BINARY_DIR "/cgscore", args);
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// Natives, a file that cannot be read and one too small to score: every
// kind of row.
std::string inputs(const TempDir& work) {
  test::write_file(work.file("two.pdb"),
                   "ATOM      1  CA  ALA A   1       0.000   0.000   0.000  1.00  0.00           C\n"
                   "ATOM      2  CA  ALA A   2       3.800   0.000   0.000  1.00  0.00           C\n");
  std::string args;
  for (const char* f : {"1crn.pdb", "1ubq.pdb", "2igd.pdb", "1a8o.cif"}) args += " '" + kStructures + f + "'";
  return args + " two.pdb missing.pdb";
}

TEST(ExtendedColumns, TsvAddsThreeColumnsOnlyWithTheOption) {
  TempDir work;
  const std::string args = "--format tsv -q --data-dir '" + kTables + "'" + inputs(work);
  const ProgramRun plain = cgscore(work, args);
  const ProgramRun extended = cgscore(work, "--extended " + args);
  const ProgramRun two_threads = cgscore(work, "--extended -j 2 " + args);
  ASSERT_EQ(plain.status, 1) << plain.err;  // missing.pdb
  ASSERT_EQ(extended.status, 1) << extended.err;
  EXPECT_EQ(two_threads.out, extended.out);
  EXPECT_EQ(extended.err, plain.err);
  const std::vector<std::string> a = test::split_lines(plain.out), b = test::split_lines(extended.out);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a[0], tsv_header());
  EXPECT_EQ(b[0], tsv_header() + "\torientation\textended_total\thalf_sphere");
  const OrientationTable table = load_orientation_table(kTables);
  EXPECT_GT(table.weight, 0.0);
  int ok = 0;
  for (std::size_t r = 1; r < a.size(); ++r) {
    // The row without the option is the row with it, less its three last fields.
    const std::vector<std::string> fa = fields(a[r]), fb = fields(b[r]);
    ASSERT_EQ(fb.size(), fa.size() + 3) << b[r];
    EXPECT_EQ(std::vector<std::string>(fb.begin(), fb.end() - 3), fa);
    const std::string &orientation_field = fb[fb.size() - 3], &extended_field = fb[fb.size() - 2],
                      &half_sphere_field = fb.back();
    if (fa[4] != "ok") {
      EXPECT_EQ(orientation_field + extended_field + half_sphere_field, "");
      continue;
    }
    ++ok;
    const double total = std::strtod(fa[5].c_str(), nullptr);
    const double orientation = std::strtod(orientation_field.c_str(), nullptr);
    EXPECT_NE(orientation, 0.0);
    // The half-sphere energy is there when the table has its block.
    EXPECT_EQ(half_sphere_field.empty(), !table.has_half_sphere) << b[r];
    const double half_sphere = table.has_half_sphere ? std::strtod(half_sphere_field.c_str(), nullptr) : 0.0;
    // The seven terms as printed (unweighted, every digit) give extended_total
    // exactly, through the table's term factors when it has them.
    TermEnergies terms;
    for (std::size_t k = 0; k < n_terms; ++k)
      terms[printed_terms[k]] = std::strtod(fa[6 + k].c_str(), nullptr);
    EXPECT_EQ(std::strtod(extended_field.c_str(), nullptr),
              extended_total(total, terms, Weights{}, table, orientation, half_sphere))
        << b[r];
  }
  EXPECT_EQ(ok, 4);
}

TEST(ExtendedColumns, JsonlAddsThreeKeysOnlyWithTheOption) {
  TempDir work;
  const std::string args = "--format jsonl -q --data-dir '" + kTables + "'" + inputs(work);
  const ProgramRun plain = cgscore(work, args);
  const ProgramRun extended = cgscore(work, "--extended " + args);
  const std::vector<std::string> a = test::split_lines(plain.out), b = test::split_lines(extended.out);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), 6u);
  for (std::size_t r = 0; r < a.size(); ++r) {
    EXPECT_EQ(a[r].find("orientation"), std::string::npos);
    const std::size_t at = b[r].find(",\"orientation\":");
    ASSERT_NE(at, std::string::npos) << b[r];
    // Everything before the new keys is the row without the option.
    EXPECT_EQ(b[r].substr(0, at) + "}", a[r]);
    const bool ok = a[r].find("\"status\":\"ok\"") != std::string::npos;
    EXPECT_EQ(b[r].find("\"extended_total\":null") == std::string::npos, ok) << b[r];
    EXPECT_NE(b[r].find(",\"half_sphere\":"), std::string::npos) << b[r];
  }
}

TEST(ExtendedColumns, RefusedWithoutTableOrOutsideTsvAndJsonl) {
  TempDir work;
  const std::string one = " '" + kStructures + "1crn.pdb'";
  const std::string bare = work.file("bare");
  std::filesystem::copy(kTables, bare, std::filesystem::copy_options::recursive);
  std::filesystem::remove(bare + "/orientation_pair.tsv");
  const struct {
    const char* what;
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"classic output", "--extended --data-dir '" + kTables + "'" + one, 2, "--format tsv or jsonl"},
      {"--terms", "--extended --terms --data-dir '" + kTables + "'" + one, 2, "--format tsv or jsonl"},
      {"no table", "--extended --format tsv --data-dir '" + bare + "'" + one, 3, bare + "/orientation_pair.tsv"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = cgscore(work, c.args);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
  }
  // The same tables without the option score as before.
  const ProgramRun plain = cgscore(work, "--format tsv -q --data-dir '" + bare + "'" + one);
  EXPECT_EQ(plain.status, 0) << plain.err;
}

}  // namespace
}  // namespace cg
