/*
 * Tests the cgscore scoring front end at three levels: the fixed-width result line and the
 * tab-separated terms line, the parsing of command-line options, and the score_names loop run on
 * names in a string stream. The checkers is_result_line and is_terms_line test the layout of a
 * line, and that the total is the weighted sum of the terms, rather than comparing it with fixed
 * numbers. The loop tests use default tables, so they check which lines appear, in what order and
 * with what warnings and statuses. The program tests run the built binary through the shell in a
 * fresh temporary directory, with a synthetic parameter directory when the test support can build
 * one.
 */
#include "driver/score_run.hpp"
#include "driver/batch_run.hpp"
#include "driver/classic_lines.hpp"
#include "driver/command_line.hpp"
#include "driver/input_names.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "core/residue.hpp"
#include "support/added_terms.hpp"
#include "support/pdb_fixtures.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

// End-to-end runs need a parameter directory once the loader reads one.
#if __has_include("support/synthetic_params.hpp")
#include "support/synthetic_params.hpp"
// Defined only when the synthetic parameter header exists; it gates both the parameter directory
// of WorkDir and the test for a missing one.
#define CG_HAVE_PARAMETER_DIRECTORY 1
#endif

namespace cg {
namespace {

using test::split_lines;
using TempDir = test::ScopedTempDir;

TEST(ResultLine, Layout) {
  struct Case {
    std::string name;
    double e;
    std::string line;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Names lose trailing spaces and are right-aligned in 25 columns or cut to their first 25; the
  // energy takes 12 columns, and a value too wide for them, such as 1.0e9 giving 1000000000.000 in
  // 14 characters, becomes 12 asterisks.
  const Case cases[] = {
      {"1abc.pdb", -123.4567, std::string(17, ' ') + "1abc.pdb" + "    -123.457"},
      {"1abc.pdb   ", 0.0, std::string(17, ' ') + "1abc.pdb" + "       0.000"},
      {"", 1.0, std::string(25, ' ') + "       1.000"},
      {"abcdefghijklmnopqrstuvwxy", 2.5, "abcdefghijklmnopqrstuvwxy       2.500"},
      {"abcdefghijklmnopqrstuvwxyz.pdb", 2.5, "abcdefghijklmnopqrstuvwxy       2.500"},
      // Rounding is of the binary value: 0.0005 is just above, 1.0005 just below.
      {"r", 0.0005, std::string(24, ' ') + "r       0.001"},
      {"r", 1.0005, std::string(24, ' ') + "r       1.000"},
      {"r", -1.9995, std::string(24, ' ') + "r      -2.000"},
      {"w", 99999999.999, std::string(24, ' ') + "w99999999.999"},
      {"w", -9999999.999, std::string(24, ' ') + "w-9999999.999"},
      {"w", 1.0e9, std::string(24, ' ') + "w************"},
      {"w", -10000000.0, std::string(24, ' ') + "w************"},
      {"w", nan, std::string(24, ' ') + "w         NaN"},
  };
  for (const auto& c : cases) {
    const std::string line = format_result_line(c.name, c.e);
    EXPECT_EQ(line, c.line) << c.name << " " << c.e;
    // Every line is 37 columns, 25 for the name and 12 for the energy, whatever the name or the
    // value.
    EXPECT_EQ(line.size(), 37u);
  }
}

TEST(ResultLine, TermsLineHoldsExactDoubles) {
  TermEnergies t;
  t[Term::pairwise] = 1.0;
  t[Term::sas] = -2.5;
  t[Term::hbond] = 0.30000001192092896;
  t[Term::short_range] = 1.0005;
  t[Term::three_body] = 123456789.125;
  t[Term::packing] = -0.0;
  t[Term::triplet] = 3.0;
  // Terms listed after the seven follow them.
  std::string added;
  // The extra terms from the test support are set to 0.25 each, and their columns are expected in
  // the order they are listed.
  for (const TermInfo& info : test::added_terms()) {
    t[info.id] = 0.25;
    added += "\t0.25";
  }
  // Numbers are printed with 17 significant digits and trailing zeros dropped, so 0.1 prints as
  // 0.10000000000000001, 1.0 as 1 and -0.0 as -0, and each reads back as the same double; the name
  // loses its trailing spaces.
  EXPECT_EQ(format_terms_line("dir/x.pdb  ", 0.1, t),
            "dir/x.pdb\t0.10000000000000001\t1\t-2.5\t0.30000001192092896\t1.0004999999999999"
            "\t123456789.125\t-0\t3" + added);
  EXPECT_EQ(terms_header(), "name\ttotal\tpairwise\tsas\thbond\tshort_range\tthree_body\tpacking\ttriplet" +
                                test::added_term_columns());
}

TEST(Options, ParseResults) {
  struct Case {
    std::vector<const char*> args;
    bool terms;
    std::optional<int> status;
  };
  // An unknown option and an unknown value for --format or --models are usage errors, while the
  // --format value is matched in any case.
  const Case cases[] = {
      {{"cgscore"}, false, std::nullopt},
      {{"cgscore", "--terms"}, true, std::nullopt},
      {{"cgscore", "--help"}, false, exit_ok},
      {{"cgscore", "-h"}, false, exit_ok},
      {{"cgscore", "--bogus"}, false, exit_usage},
      // A plain argument is a structure file or folder to score.
      {{"cgscore", "names.txt"}, false, std::nullopt},
      {{"cgscore", "--format", "xml"}, false, exit_usage},
      {{"cgscore", "--format", "JSONL"}, false, std::nullopt},  // any case
      {{"cgscore", "--models", "some"}, false, exit_usage},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const ParsedArgs p =
        parse_cgscore_args(static_cast<int>(c.args.size()), c.args.data(), out, err);
    const std::string what = c.args.size() > 1 ? c.args[1] : "(none)";
    EXPECT_EQ(p.exit_status, c.status) << what;
    // A successful parse prints nothing at all, on either stream.
    if (!p.exit_status) {
      EXPECT_EQ(p.options.terms, c.terms) << what;
      EXPECT_EQ(out.str() + err.str(), "");
    } else if (*p.exit_status == exit_ok) {
      EXPECT_NE(out.str().find("--terms"), std::string::npos);
    } else {
      EXPECT_NE(err.str().find("--help"), std::string::npos);
    }
  }
}

TEST(Options, MaxFileMb) {
  const struct {
    std::vector<const char*> args;
    std::optional<int> status;
    std::uint64_t bytes;
  } cases[] = {
      {{"cgscore"}, std::nullopt, std::uint64_t{64} << 20},
      {{"cgscore", "--max-file-mb", "1"}, std::nullopt, std::uint64_t{1} << 20},
      {{"cgscore", "--max-file-mb", "1048576"}, std::nullopt, std::uint64_t{1} << 40},
      {{"cgscore", "--max-file-mb", "0"}, exit_usage, 0},
      {{"cgscore", "--max-file-mb", "1048577"}, exit_usage, 0},
      {{"cgscore", "--max-file-mb", "-5"}, exit_usage, 0},
      {{"cgscore", "--max-file-mb", "x"}, exit_usage, 0},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const ParsedArgs p = parse_cgscore_args(static_cast<int>(c.args.size()), c.args.data(), out, err);
    const std::string what = c.args.size() > 2 ? c.args[2] : "(default)";
    EXPECT_EQ(p.exit_status, c.status) << what;
    if (!p.exit_status) {
      EXPECT_EQ(p.options.max_file_bytes, c.bytes) << what;
    }
  }
}

// Runs the scoring loop on the given input lines with the built-in weights
// and default (all-zero) tables.
struct LoopRun {
  int status;
  std::string out, err;
};

LoopRun score(const std::string& input, RunOptions options = {}) {
  // Default-constructed tables, built once and shared by every call.
  static const EnergyTables tables;
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = score_names(in, out, err, {tables, Weights{}}, options);
  return {status, out.str(), err.str()};
}

// A result line for `name`: the name right-aligned or cut in 25 columns, then
// a number field of 12.
// The energy field: three decimals right-aligned in 12, or 12 asterisks, or NaN.
bool is_energy_field(const std::string& f) {
  // Checks the layout of the field only, not its value: 12 asterisks, NaN, or a right-aligned
  // number with exactly three decimals.
  if (f.size() != 12) return false;
  if (f == std::string(12, '*')) return true;
  const std::string v = f.substr(f.find_first_not_of(' '));
  if (v == "NaN") return true;
  const auto point = v.find('.');
  // Exactly three characters must follow the decimal point, so "1.000" passes and "1.00" fails.
  if (point == std::string::npos || v.size() - point != 4) return false;
  const std::string digits = v.substr(v[0] == '-' ? 1 : 0);
  // After an optional leading minus only digits and a single point may remain.
  return digits.find_first_not_of("0123456789.") == std::string::npos &&
         digits.find('.') == digits.rfind('.');
}

// A result line for `name`: the name right-aligned or cut in 25 columns, then
// the energy field.
::testing::AssertionResult is_result_line(const std::string& line, const std::string& name) {
  // The expected name field: cut to its first 25 characters, or padded on the left with spaces to
  // 25.
  const std::string field =
      name.size() >= 25 ? name.substr(0, 25) : std::string(25 - name.size(), ' ') + name;
  if (line.size() == 37 && line.compare(0, 25, field) == 0 && is_energy_field(line.substr(25)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << line << "' is not a result line for " << name;
}

// A --terms line for `name`: the name, then the total and one number per
// term, all reading back whole, the total being the weighted sum of the
// others added left to right in the assembly order (triplet, pairwise,
// solvent, short-range, hydrogen bond, three-body, packing, then any term
// listed after these).
::testing::AssertionResult is_terms_line(const std::string& line, const std::string& name) {
  std::istringstream fields(line);
  std::string f;
  // The first field must equal the name exactly, with no trimming.
  std::getline(fields, f, '\t');
  if (f != name) return ::testing::AssertionFailure() << "'" << line << "' is not for " << name;
  std::vector<double> v;  // total, then the terms in the printed order
  while (std::getline(fields, f, '\t')) {
    std::size_t used = 0;
    // stod reports how many characters it read, so a field with trailing text fails as well as one
    // that cannot be read at all.
    try {
      v.push_back(std::stod(f, &used));
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != f.size()) return ::testing::AssertionFailure() << "'" << f << "' in '" << line << "'";
  }
  // One total plus one number per term, the extra terms included.
  if (v.size() != n_terms + 1)
    return ::testing::AssertionFailure() << v.size() << " numbers in '" << line << "'";
  const Weights w;
  // Recomputed from the printed values in the order the total is assembled; since each term prints
  // as an exact double, the sum must match bit for bit.
  const double total = test::sum_in_total_order([&](Term t) { return v[1 + term_index(t)] * w[t]; });
  // A NaN total is accepted only when the recomputed sum is NaN too.
  if (!(v[0] == total) && !(std::isnan(v[0]) && std::isnan(total)))
    return ::testing::AssertionFailure() << "total " << v[0] << " is not the weighted sum " << total;
  return ::testing::AssertionSuccess();
}

TEST(ScoreNames, OneLinePerNameInInputOrder) {
  TempDir dir;
  const std::string a = dir.file("a.pdb"), b = dir.file("b.pdb"), c = dir.file("c");
  test::write_file(a, test::ca_trace(5));
  test::write_file(b, test::ca_trace(7, "LEU"));
  test::write_file(c, test::ca_trace(4, "GLY"));
  // The CRLF line end and the trailing spaces are stripped from the names, and a last line without
  // a line end is still read.
  const LoopRun r = score(b + "\n" + a + "\r\n" + c + "   ");  // last line without a line end
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.err, "");
  const auto lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_TRUE(is_result_line(lines[0], b));
  EXPECT_TRUE(is_result_line(lines[1], a));
  EXPECT_TRUE(is_result_line(lines[2], c));
}

TEST(ScoreNames, EmptyInputPrintsNothing) {
  const LoopRun r = score("");
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // In terms mode the header is printed even when no name is given.
  const LoopRun t = score("", RunOptions{.terms = true});
  EXPECT_EQ(t.status, exit_ok);
  EXPECT_EQ(t.out, std::string(terms_header()) + "\n");
}

// A name is the whole line, however long a path it is, and a blank line
// names nothing: standard input and a list file read names alike.
TEST(ScoreNames, LongPathsAndBlankLinesReadAlikeFromStreamAndList) {
  TempDir dir;
  std::string folder = dir.path();
  // Six folders of 60 characters each push the full path past 300 bytes.
  for (int i = 0; i < 6; ++i) folder += "/" + std::string(60, static_cast<char>('a' + i));
  std::filesystem::create_directories(folder);
  const std::string name = folder + "/trace.pdb";
  ASSERT_GT(name.size(), 300u);
  test::write_file(name, test::ca_trace(3));
  // The leading empty line, the spaces-only line and the trailing empty lines name nothing; only
  // the CRLF line is a name.
  const std::string names = "\n" + name + "\r\n  \n\n";
  test::write_file(dir.file("list"), names);
  const LoopRun from_stream = score(names);
  // Names come from the list file while standard input is empty; the output must match reading the
  // same lines from the stream.
  const LoopRun from_list = score("", RunOptions{.format = OutputFormat::tsv, .list_file = dir.file("list")});
  const LoopRun stream_tsv = score(names, RunOptions{.format = OutputFormat::tsv});
  EXPECT_EQ(from_stream.status, exit_ok) << from_stream.err;
  ASSERT_EQ(split_lines(from_stream.out).size(), 1u) << from_stream.out;
  EXPECT_TRUE(is_result_line(split_lines(from_stream.out)[0], name));
  EXPECT_EQ(from_list.out, stream_tsv.out);
  ASSERT_EQ(split_lines(from_list.out).size(), 2u) << from_list.out;  // header and one row
  // A tsv row starts with the whole name and a tab, not a name cut to 25 columns.
  EXPECT_EQ(split_lines(from_list.out)[1].rfind(name + "\t", 0), 0u);
}

TEST(ScoreNames, ShortOrOverlongStructuresAreSkippedWithAWarning) {
  TempDir dir;
  const std::string two = dir.file("two.pdb"), none = dir.file("none.pdb"),
                    big = dir.file("big.pdb"), ok = dir.file("ok.pdb");
  test::write_file(two, test::ca_trace(2));
  test::write_file(none, "HEADER    NOTHING\nEND\n");
  // One residue over the limit; the warning below gives the limit as 5000.
  test::write_file(big, test::ca_trace(max_residues + 1));
  test::write_file(ok, test::ca_trace(3));
  const LoopRun r = score(two + "\n" + none + "\n" + big + "\n" + ok + "\n");
  // Short and overlong structures are skipped by rule; a file without a
  // single residue was no structure, and makes the run end with status 1.
  EXPECT_EQ(r.status, exit_open_failure);
  // Without the file that holds no residue, the skipped structures alone leave the status at 0.
  EXPECT_EQ(score(two + "\n" + big + "\n" + ok + "\n").status, exit_ok);
  // The warnings go to standard output, among the result lines, not to standard error.
  EXPECT_EQ(r.err, "");
  const auto lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], " warning: " + two + ": 2 residues read, at least 3 needed; structure not scored");
  EXPECT_EQ(lines[1], " warning: " + none + ": 0 residues read, at least 3 needed; structure not scored");
  EXPECT_EQ(lines[2], " warning: " + big + ": more than 5000 residues; structure not scored");
  EXPECT_TRUE(is_result_line(lines[3], ok));
}

// A file over the size limit gives a warning line and no number; the run
// goes on and ends with status 1, on any number of threads.
TEST(ScoreNames, FileOverTheSizeLimitIsNotScored) {
  TempDir dir;
  const std::string big = dir.file("big.pdb"), ok = dir.file("ok.pdb");
  test::write_file(big, test::ca_trace(40));
  test::write_file(ok, test::ca_trace(4));
  for (const int threads : {1, 3}) {
    RunOptions options;
    options.threads = threads;
    // The 40-residue trace is expected to exceed 1000 bytes and the 4-residue trace to fit within
    // it.
    options.max_file_bytes = 1000;
    const LoopRun r = score(big + "\n" + ok + "\n", options);
    EXPECT_EQ(r.status, exit_open_failure);
    const auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], " warning: " + big + ": larger than 1000 bytes; structure not scored");
    EXPECT_TRUE(is_result_line(lines[1], ok));
  }
}

// A name line too long to be a file name stops the run after the names
// before it, on any number of threads.
TEST(ScoreNames, OverlongNameLineStopsTheRun) {
  TempDir dir;
  const std::string ok = dir.file("ok.pdb");
  test::write_file(ok, test::ca_trace(4));
  // One byte over the limit, between two good names; the name after it is never scored.
  const std::string input = ok + "\n" + std::string(max_name_line + 1, 'x') + "\n" + ok + "\n";
  for (const int threads : {1, 3}) {
    RunOptions options;
    options.threads = threads;
    const LoopRun r = score(input, options);
    EXPECT_EQ(r.status, exit_open_failure);
    const auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_TRUE(is_result_line(lines[0], ok));
    // The message names standard input as the source and states the 4096-byte limit.
    EXPECT_EQ(r.err, "cgscore: standard input: a name line longer than 4096 bytes; no file name is that long\n");
  }
  // A line of exactly 4096 bytes is still a name.
  EXPECT_EQ(split_lines(score(std::string(max_name_line, 'y') + "\n").err).size(), 1u);
}

TEST(ScoreNames, OpenFailureStopsTheRunAndKeepsEarlierLines) {
  TempDir dir;
  const std::string ok = dir.file("ok.pdb"), missing = dir.file("missing.pdb");
  test::write_file(ok, test::ca_trace(4));
  // The missing file stops the run, so the third name, the same good file again, gets no line.
  const LoopRun r = score(ok + "\n" + missing + "\n" + ok + "\n");
  EXPECT_EQ(r.status, exit_open_failure);
  const auto lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_TRUE(is_result_line(lines[0], ok));
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  // A blank line names no file and is passed over.
  EXPECT_EQ(score(ok + "\n\n").status, exit_ok);
}

TEST(ScoreNames, ReaderMessagesPrecedeTheirStructuresLine) {
  TempDir dir;
  const std::string f = dir.file("x.pdb");
  test::AtomRecord odd;
  odd.name = " XX ";
  odd.res_name = "ALA";
  odd.res_number = "3";
  // An atom with an unknown name is appended to residue 3, so the reader reports it.
  test::write_file(f, test::ca_trace(3) + odd.text());
  const LoopRun r = score(f + "\n");
  const auto lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // The reader's report lines come first, before the result line of the structure they belong to.
  EXPECT_EQ(lines[0], " unknown atom type in residue ALA : XX ");
  EXPECT_EQ(lines[1], "           2");
  EXPECT_TRUE(is_result_line(lines[2], f));
}

TEST(ScoreNames, TermsModePrintsHeaderAndTabSeparatedLines) {
  TempDir dir;
  const std::string a = dir.file("a.pdb"), two = dir.file("two.pdb");
  test::write_file(a, test::ca_trace(6));
  test::write_file(two, test::ca_trace(2));
  const LoopRun r = score(a + "\n" + two + "\n", RunOptions{.terms = true});
  EXPECT_EQ(r.status, exit_ok);
  const auto lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], terms_header());
  EXPECT_TRUE(is_terms_line(lines[1], a));
  // A structure too short to score still gets its warning line, after the header, in terms mode.
  EXPECT_EQ(lines[2].rfind(" warning: " + two, 0), 0u) << lines[2];
}

// The program itself, run in a fresh working directory. ----------------------

struct ProgramRun {
  int status;
  std::string out, err;
};

// Runs the program in `work` through the shell, with standard input read from a file and both
// outputs captured to files; a run ended by a signal gives status -1.
ProgramRun run_program(const TempDir& work, const std::string& args, const std::string& input) {
  test::write_file(work.file("stdin.txt"), input);
  const std::string command = "cd '" + work.path() + "' && '" CG_BINARY_DIR "/cgscore' " +
                              args + " < stdin.txt > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  ProgramRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(work.file("stdout.txt")),
               test::read_file(work.file("stderr.txt"))};
  return r;
}

// A working directory with a parameter directory "energydata/" when the
// tests can build one.
struct WorkDir : TempDir {
  WorkDir() {
#ifdef CG_HAVE_PARAMETER_DIRECTORY
    test::write_synthetic_params(file("energydata"), 1);
#endif
  }
};

TEST(CgscoreProgram, ScoresNamesFromStandardInput) {
  WorkDir work;
  test::write_file(work.file("a.pdb"), test::ca_trace(8));
  const std::string real = std::string(CG_SHARED_DIR) + "/structures/1crn.pdb";
  // The relative name is resolved in the working directory; the real structure is given by its
  // full path.
  const ProgramRun r = run_program(work, "", "a.pdb\n" + real + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_TRUE(is_result_line(lines[0], "a.pdb"));
  EXPECT_TRUE(is_result_line(lines[1], real));
}

TEST(CgscoreProgram, TermsHeaderAndLines) {
  WorkDir work;
  test::write_file(work.file("a.pdb"), test::ca_trace(8));
  const ProgramRun r = run_program(work, "--terms", "a.pdb\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const auto lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0], terms_header());
  EXPECT_TRUE(is_terms_line(lines[1], "a.pdb"));
}

// Every real structure: one line per file in input order (the one file over
// the capacity gets its warning instead); everything else printed is a
// reader report or a warning.
TEST(CgscoreProgram, RealStructures) {
  WorkDir work;
  std::vector<std::string> names;
  // Only .pdb and .ent files are used here, not .cif.
  for (const auto& e : std::filesystem::directory_iterator(std::string(CG_SHARED_DIR) + "/structures"))
    if (e.path().extension() == ".pdb" || e.path().extension() == ".ent")
      names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  std::string input;
  for (const auto& n : names) input += n + "\n";

  for (const bool terms : {false, true}) {
    const ProgramRun r = run_program(work, terms ? "--terms" : "", input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Points at the name whose result line or overlong warning is expected next.
    std::size_t next = 0;  // the name whose line comes next
    for (const auto& line : split_lines(r.out)) {
      if (terms && line == terms_header()) continue;
      // 2btv exceeds the default limit of 5000 residues, so its warning takes the place of its
      // line.
      if (next < names.size() && names[next].ends_with("/2btv.pdb") &&
          line == " warning: " + names[next] + ": more than 5000 residues; structure not scored") {
        ++next;
        continue;
      }
      // Other output is passed over: reader reports, warnings, and lines of only spaces and
      // digits.
      if (line.rfind(" unknown atom type in residue ", 0) == 0 || line.rfind(" warning: ", 0) == 0 ||
          line.find_first_not_of(" 0123456789") == std::string::npos)
        continue;
      ASSERT_LT(next, names.size()) << line;
      if (terms) {
        EXPECT_TRUE(is_terms_line(line, names[next]));
      } else {
        EXPECT_TRUE(is_result_line(line, names[next]));
      }
      ++next;
    }
    // Every name must have been accounted for exactly once, in input order.
    EXPECT_EQ(next, names.size());
  }
}

TEST(CgscoreProgram, ExitStatuses) {
  WorkDir work;
  test::write_file(work.file("a.pdb"), test::ca_trace(5));

  // No names: status 0 and nothing on either stream.
  const ProgramRun empty = run_program(work, "", "");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out + empty.err, "");

  const ProgramRun missing = run_program(work, "", "a.pdb\nnope.pdb\na.pdb\n");
  EXPECT_EQ(missing.status, 1);
  ASSERT_EQ(split_lines(missing.out).size(), 1u) << missing.out;
  EXPECT_TRUE(is_result_line(split_lines(missing.out)[0], "a.pdb"));
  EXPECT_NE(missing.err.find("nope.pdb"), std::string::npos) << missing.err;

  // An unknown option gives status 2 before any name is scored, so nothing reaches standard
  // output.
  const ProgramRun bogus = run_program(work, "--bogus", "a.pdb\n");
  EXPECT_EQ(bogus.status, 2);
  EXPECT_EQ(bogus.out, "");
  EXPECT_NE(bogus.err.find("--bogus"), std::string::npos) << bogus.err;

  // --help exits 0 even with names waiting on standard input, and its text describes the exit
  // statuses.
  const ProgramRun help = run_program(work, "--help", "a.pdb\n");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
}

#ifdef CG_HAVE_PARAMETER_DIRECTORY
TEST(CgscoreProgram, MissingParameterDirectoryStopsBeforeAnyName) {
  TempDir work;  // no energydata/
  test::write_file(work.file("a.pdb"), test::ca_trace(5));
  // A missing parameter directory gives status 3 and stops before any name is read.
  const ProgramRun r = run_program(work, "--data-dir energydata", "a.pdb\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("energydata/"), std::string::npos) << r.err;
  // The last line of standard error must be the hint on how to point the program at a parameter
  // folder.
  EXPECT_TRUE(r.err.ends_with("\ncgscore: point at a folder of parameter tables with --data-dir DIR or "
                              "CGSCORE_DATA=DIR\n"))
      << r.err;
}
#endif

}  // namespace
}  // namespace cg
