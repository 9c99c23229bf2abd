// cgscore on several threads: the output must be the one-thread output byte
// for byte, whatever the thread count, including where an unreadable file
// stops the run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/batch_run.hpp"
#include "driver/classic_lines.hpp"
#include "driver/command_line.hpp"
#include "driver/score_run.hpp"
#include "support/pdb_fixtures.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

using TempDir = test::ScopedTempDir;

struct Outcome {
  int status;
  std::string out, err;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& r) {
  return os << "status " << r.status << "\n--- out:\n" << r.out << "--- err:\n" << r.err;
}

// Distinct non-zero tables, so that every term contributes to the numbers compared.
const EnergyTables& tables() {
  static const EnergyTables t = test::make_synthetic_tables(7);
  return t;
}

Outcome score(const std::string& input, int threads, bool terms = false) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status =
      score_names(in, out, err, {tables(), Weights{}}, RunOptions{.terms = terms, .threads = threads});
  return {status, out.str(), err.str()};
}

std::vector<std::string> shared_structures() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::string(CG_SHARED_DIR) + "/structures"))
    if (e.path().extension() == ".pdb") names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// n C-alpha atoms of residues 1..n, all at one point.
std::string same_point_trace(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    test::AtomRecord a;
    a.res_name = "ALA";
    a.res_number = std::to_string(i);
    a.x = a.y = a.z = 1.5;
    text += a.text();
  }
  return text;
}

// Small fixtures that print something besides a result line: too short,
// empty, an unknown atom (reader report), a trace at one point (refused), and
// a plain trace.
struct Fixtures {
  TempDir dir;
  std::vector<std::string> names;
  Fixtures() {
    test::AtomRecord odd;
    odd.name = " XX ";
    odd.res_name = "ALA";
    odd.res_number = "3";
    const std::pair<const char*, std::string> files[] = {
        {"two.pdb", test::ca_trace(2)},
        {"none.pdb", "HEADER    NOTHING\nEND\n"},
        {"odd.pdb", test::ca_trace(5) + odd.text()},
        {"leu.pdb", test::ca_trace(9, "LEU")},
        {"point.pdb", same_point_trace(4)},
    };
    for (const auto& [name, text] : files) {
      names.push_back(dir.file(name));
      test::write_file(names.back(), text);
    }
  }
};

std::string lines_of(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += n + "\n";
  return text;
}

// All shared structures, the fixtures, then enough small ones to fill
// several chunks of names.
std::string batch(const Fixtures& f) {
  std::vector<std::string> names = shared_structures();
  names.insert(names.end(), f.names.begin(), f.names.end());
  for (int i = 0; i < 700; ++i) names.push_back(f.names[static_cast<std::size_t>(i) % f.names.size()]);
  return lines_of(names);
}

TEST(ScoreNamesThreads, SameOutputForAnyThreadCount) {
  const Fixtures f;
  const std::string input = batch(f);
  for (const bool terms : {false, true}) {
    const Outcome one = score(input, 1, terms);
    // The empty file and the trace at one point are not scored: status 1.
    ASSERT_EQ(one.status, exit_open_failure) << one.err;
    ASSERT_NE(one.out.find("at the same point; structure not scored"), std::string::npos);
    ASSERT_NE(one.out.find("unknown atom type"), std::string::npos);
    ASSERT_NE(one.out.find("at least 3 needed"), std::string::npos);
    ASSERT_NE(one.out.find("more than 5000 residues"), std::string::npos);
    for (const int threads : {2, 3}) EXPECT_EQ(score(input, threads, terms), one) << threads << " threads";
  }
  EXPECT_EQ(score("", 3), score("", 1));
  EXPECT_EQ(score("", 3, true), score("", 1, true));
}

TEST(ScoreNamesThreads, UnreadableFileEndsTheOutputAsOnOneThread) {
  const Fixtures f;
  const std::string missing = f.dir.file("missing.pdb");
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) names.push_back(f.names[static_cast<std::size_t>(i) % f.names.size()]);
  // In the first chunk, in a later one, the first name, the last name, and
  // two failures (the first one counts).
  for (const std::vector<std::size_t>& at : std::vector<std::vector<std::size_t>>{
           {5}, {300}, {0}, {599}, {40, 20}}) {
    std::vector<std::string> with = names;
    for (const std::size_t i : at) with[i] = missing;
    const std::string input = lines_of(with);
    const Outcome one = score(input, 1);
    ASSERT_EQ(one.status, exit_open_failure);
    for (const int threads : {2, 3}) EXPECT_EQ(score(input, threads), one) << threads << " threads";
  }
}

// 1gzm has residues without a C-alpha (caps at its chain ends); what the
// reader leaves of them must not come from the structure scored before.
TEST(ScoreNames, LineDoesNotDependOnTheStructuresBefore) {
  const std::string dir = std::string(CG_SHARED_DIR) + "/structures/";
  const std::string target = dir + "1gzm.pdb";
  for (const bool terms : {false, true}) {
    const std::string alone = score(target + "\n", 1, terms).out;
    for (const char* before : {"1a0q.pdb", "2btv.pdb", "1igy.pdb"}) {
      const std::string after = score(dir + before + "\n" + target + "\n", 1, terms).out;
      EXPECT_TRUE(after.ends_with(alone.substr(terms ? terms_header().size() + 1 : 0)))
          << "after " << before << ":\n" << after << "alone:\n" << alone;
    }
  }
}

TEST(ScoreNamesThreads, ZeroMeansTheHardwareThreads) {
  EXPECT_GE(resolved_threads(0), 1);
  EXPECT_EQ(resolved_threads(1), 1);
  EXPECT_EQ(resolved_threads(5), 5);
}

TEST(ThreadsOption, Values) {
  struct Case {
    std::vector<const char*> args;
    std::optional<int> status;  // none: the run goes on with `threads`
    int threads;
  };
  const Case cases[] = {
      {{"cgscore"}, std::nullopt, 1},
      {{"cgscore", "--threads", "4"}, std::nullopt, 4},
      {{"cgscore", "--threads=2", "--terms"}, std::nullopt, 2},
      {{"cgscore", "--threads", "0"}, std::nullopt, 0},
      {{"cgscore", "--threads", "1024"}, std::nullopt, 1024},
      {{"cgscore", "--threads", "-1"}, exit_usage, 0},
      {{"cgscore", "--threads=-3"}, exit_usage, 0},
      {{"cgscore", "--threads", "two"}, exit_usage, 0},
      {{"cgscore", "--threads", "1.5"}, exit_usage, 0},
      {{"cgscore", "--threads", ""}, exit_usage, 0},
      {{"cgscore", "--threads", "1025"}, exit_usage, 0},
      {{"cgscore", "--threads"}, exit_usage, 0},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const ParsedArgs p = parse_cgscore_args(static_cast<int>(c.args.size()), c.args.data(), out, err);
    std::string what;
    for (const char* a : c.args) what += std::string(a) + " ";
    EXPECT_EQ(p.exit_status, c.status) << what;
    if (!p.exit_status) {
      EXPECT_EQ(p.options.threads, c.threads) << what;
    } else {
      EXPECT_EQ(out.str(), "") << what;
      EXPECT_NE(err.str().find("--help"), std::string::npos) << what << err.str();
    }
  }
  std::ostringstream out, err;
  const char* help[] = {"cgscore", "--help"};
  parse_cgscore_args(2, help, out, err);
  EXPECT_NE(out.str().find("--threads"), std::string::npos) << out.str();
}

// The program itself in a working directory with a parameter directory.
Outcome run_program(const TempDir& work, const std::string& args, const std::string& input) {
  test::write_file(work.file("stdin.txt"), input);
  const std::string command = "cd '" + work.path() + "' && '" CG_BINARY_DIR "/cgscore' " + args +
                              " < stdin.txt > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(work.file("stdout.txt")),
          test::read_file(work.file("stderr.txt"))};
}

TEST(CgscoreThreads, ProgramOutputMatchesOneThread) {
  TempDir work;
  test::write_synthetic_params(work.file("energydata"), 3);
  const Fixtures f;
  const std::string input = batch(f);
  for (const std::string terms : {"", " --terms"}) {
    const Outcome one = run_program(work, "--threads 1" + terms, input);
    // The empty file and the trace at one point are not scored: status 1.
    ASSERT_EQ(one.status, exit_open_failure) << one.err;
    ASSERT_NE(one.out.find("at the same point; structure not scored"), std::string::npos);
    EXPECT_EQ(run_program(work, "--threads 2" + terms, input), one) << terms;
    EXPECT_EQ(run_program(work, "--threads 0" + terms, input), one) << terms;
  }

  // An unopenable name in the middle: the same lines before it, the same
  // message and status.
  const std::string broken = lines_of(shared_structures()) + "nope.pdb\n" + lines_of(f.names);
  const Outcome one = run_program(work, "", broken);
  ASSERT_EQ(one.status, exit_open_failure);
  EXPECT_NE(one.err.find("nope.pdb"), std::string::npos) << one.err;
  EXPECT_EQ(run_program(work, "--threads 3", broken), one);

  const Outcome bad = run_program(work, "--threads -2", input);
  EXPECT_EQ(bad.status, exit_usage);
  EXPECT_EQ(bad.out, "");
}

}  // namespace
}  // namespace cg
