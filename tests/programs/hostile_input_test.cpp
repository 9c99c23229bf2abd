// Hostile input: each fault once found by hand or by fuzzing, as a small
// fixture run through the programs (tests/fixtures/hostile/), and the inputs
// kept from fuzzing replayed. No program may crash, hang, print a number for
// what it could not compute, or report success for it. The checks that
// handle them are tested beside their code (tests/io/input_checks_test.cpp,
// tests/core/remove_on_signal_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/remove_on_signal.hpp"
#include "io/compressed_file.hpp"
#include "io/input_checks.hpp"
#include "io/mmcif_reader.hpp"
#include "io/residue_assembly.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"
#include "rotamer/rotamer_library.hpp"
#include "support/pdb_fixtures.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;
using TempDir = test::ScopedTempDir;
using test::split_lines;

const std::string fixtures = std::string(CG_SOURCE_DIR) + "/tests/fixtures/hostile/";

struct ShellRun {
  int status = -1;
  std::string out, err;
};

// Runs a shell command in `work`; a command that hangs is ended after a
// minute (the tests assert nothing about time, this only keeps a fault from
// stalling the suite).
ShellRun shell(const TempDir& work, const std::string& command) {
  const std::string line = "cd '" + work.path() + "' && timeout 60 sh -c '" + command +
                           "' > stdout.txt 2> stderr.txt";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(work.file("stdout.txt")),
          test::read_file(work.file("stderr.txt"))};
}

// A working directory holding the default parameter set and the fixtures.
struct ScoreDir : TempDir {
  ScoreDir() {
    fs::create_directory_symlink(fs::path(CG_SOURCE_DIR) / "energydata", file("energydata"));
    for (const auto& e : fs::directory_iterator(fixtures))
      if (e.path().extension() == ".pdb") fs::copy_file(e.path(), file(e.path().filename().string()));
    fs::copy_file(std::string(CG_SHARED_DIR) + "/structures/1crn.pdb", file("1crn.pdb"));
  }
};

const std::string cgscore = CG_BINARY_DIR "/cgscore";
const std::string cgtool = CG_BINARY_DIR "/cgtool";

bool is_result_line(const std::string& line, const std::string& name) {
  return line.size() == 37 && line.find(name) != std::string::npos &&
         line.find_first_not_of(' ') == 25 - std::min<std::size_t>(name.size(), 25);
}

// --- cgscore -----------------------------------------------------------------

TEST(HostileInput, CgscoreGivesNoNumberForWhatItCannotScore) {
  const ScoreDir work;
  const struct {
    const char* file;
    std::string warning;
  } cases[] = {
      {"only_n_atoms.pdb", "0 of 10 residues have a CA atom, at least 3 needed"},
      {"one_point.pdb", "CA atoms of residues 1 and 2 at the same point"},
      {"huge_coordinate.pdb",
       "CA of residue 4 (ALA): coordinate 1e+27 beyond what the coordinate field holds (9999999)"},
  };
  for (const auto& c : cases) {
    const ShellRun r = shell(work, "echo " + std::string(c.file) + " | " + cgscore);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.err, "") << c.file;
    EXPECT_EQ(r.out, " warning: " + std::string(c.file) + ": " + c.warning + "; structure not scored\n")
        << c.file;
  }
  // The run goes on after a refused structure and ends with status 1.
  const ShellRun all = shell(work, "printf \"one_point.pdb\\n1crn.pdb\\n\" | " + cgscore);
  EXPECT_EQ(all.status, 1);
  const auto lines = split_lines(all.out);
  ASSERT_EQ(lines.size(), 2u) << all.out;
  EXPECT_TRUE(is_result_line(lines[1], "1crn.pdb")) << lines[1];
}

// A coordinate field cut short loses its record (with a warning), not its
// value: the rest of the trace is scored, with the gap as a chain break.
TEST(HostileInput, CutCoordinateRecordIsSkippedNotReadAsZero) {
  const ScoreDir work;
  const ShellRun r = shell(work, "echo cut_coordinates.pdb | " + cgscore);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0],
            " warning: cut_coordinates.pdb line 6: coordinate field empty or cut short, ATOM record "
            "skipped");
  EXPECT_TRUE(is_result_line(lines.back(), "cut_coordinates.pdb")) << lines.back();
  Structure residues;
  std::ostringstream messages;
  const ImportStatus s = import_pdb(max_residues, fixtures + "cut_coordinates.pdb", residues, messages);
  EXPECT_EQ(s.n, 11);
  for (int i = 1; i <= s.n; ++i) EXPECT_NE(residues(i).atom(slot_ca)[0], 3.0) << i;
}

TEST(HostileInput, NamesThatAreNoRegularFileAreReportedNotRead) {
  const ScoreDir work;
  ASSERT_EQ(::mkfifo(work.file("fifo.pdb").c_str(), 0600), 0);
  fs::create_directory(work.file("dir.pdb"));
  const struct {
    std::string name;
    std::string kind;
  } cases[] = {{"/dev/zero", "a character device"},
               {"fifo.pdb", "a FIFO (named pipe)"},
               {"dir.pdb", "a directory"}};
  for (const auto& c : cases) {
    const ShellRun r = shell(work, "echo " + c.name + " | " + cgscore);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "cgscore: cannot read PDB file \"" + c.name + "\": it is " + c.kind + "\n");
  }
}

// Names come one a line: a line with a control byte names no file (the NUL
// would cut it), and an endless line is not read to its end.
TEST(HostileInput, NameLinesWithControlBytesOrWithoutEnd) {
  const ScoreDir work;
  const ShellRun nul = shell(work, "printf \"1crn.pdb\\000junk\\n1crn.pdb\\n\" | " + cgscore);
  EXPECT_EQ(nul.status, 1);
  const auto lines = split_lines(nul.out);
  ASSERT_EQ(lines.size(), 2u) << nul.out;
  EXPECT_EQ(lines[0],
            " warning: name \"1crn.pdb\\x00junk\" holds a control byte; not read, structure not scored");
  EXPECT_TRUE(is_result_line(lines[1], "1crn.pdb"));
  EXPECT_EQ(nul.out.find('\0'), std::string::npos);

  const ShellRun endless = shell(work, "head -c 50000000 /dev/zero | " + cgscore);
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(endless.out, "");
  EXPECT_EQ(endless.err,
            "cgscore: standard input: a name line longer than 4096 bytes; no file name is that long\n");
}

// A table file of blank lines once loaded as zeros and changed every score.
TEST(HostileInput, TableOfBlankLinesIsNotLoaded) {
  TempDir work;
  fs::copy(fs::path(CG_SOURCE_DIR) / "energydata", work.file("energydata"));
  test::write_file(work.file("energydata/e_sas.dat"), std::string(400, '\n'));
  fs::copy_file(std::string(CG_SHARED_DIR) + "/structures/1crn.pdb", work.file("1crn.pdb"));
  const ShellRun r = shell(work, "echo 1crn.pdb | " + cgscore);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "cgscore: ./energydata/e_sas.dat: line 1: blank line where record 1 of 400 belongs\n"
            "cgscore: point at a folder of parameter tables with --data-dir DIR or CGSCORE_DATA=DIR\n");
}

// --- cgtool ------------------------------------------------------------------

TEST(HostileInput, CgtoolRefusesCoordinatesItCannotComputeWith) {
  const ScoreDir work;
  const ShellRun rmsd = shell(work, cgtool + " rmsd --fit huge_coordinate.pdb huge_coordinate.pdb --out fitted.pdb");
  EXPECT_EQ(rmsd.status, 1);
  EXPECT_EQ(rmsd.out, "");
  EXPECT_EQ(rmsd.err,
            "cgtool: huge_coordinate.pdb: atom CA of residue 4 (ALA): coordinate 1e+27 outside the PDB "
            "range -999.999 to 9999.999\n");
  EXPECT_FALSE(fs::exists(work.file("fitted.pdb")));
  for (const char* command : {" ss --ca ", " dihedrals ", " rebuild "}) {
    const ShellRun r = shell(work, cgtool + command + "huge_coordinate.pdb" +
                                  (std::string(command) == " rebuild " ? " out.pdb" : ""));
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("outside the PDB range"), std::string::npos) << command << r.err;
  }
}

// A structure against itself: RMSD 0 with and without the fit, every method.
TEST(HostileInput, RmsdOfAStructureAgainstItselfIsZero) {
  const ScoreDir work;
  for (const char* file : {"1crn.pdb", "cut_coordinates.pdb"})
    for (const char* method : {"1", "2", "3"})
      for (const char* fit : {"", " --fit"}) {
        const ShellRun r = shell(work, cgtool + " rmsd --method " + method + fit + " " + file + " " + file);
        EXPECT_EQ(r.status, 0) << file << method << fit << r.err;
        EXPECT_EQ(r.out, "0.000000\n") << file << method << fit;
      }
}

// The rebuilt atoms of a trace at the edge of the PDB range do not fit the
// columns: nothing is written (the format would show asterisks).
TEST(HostileInput, CgtoolWritesNoCoordinateOutsideTheColumns) {
  const ScoreDir work;
  std::string text;
  for (int i = 1; i <= 6; ++i) {
    test::AtomRecord a;
    a.res_name = "ALA";
    a.res_number = std::to_string(i);
    a.x = (i % 2 == 0) ? 9998.0 : 9999.9;  // a zig-zag against the edge
    a.y = 3.3 * i;
    a.z = 0.1 * i;
    text += a.text();
  }
  test::write_file(work.file("edge.pdb"), text);
  const ShellRun r = shell(work, cgtool + " rebuild edge.pdb out.pdb");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cgtool: out.pdb: not written: the rebuilt structure has atom "),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(work.file("out.pdb")));

  const ShellRun tables = shell(work, cgtool + " rebuild 1crn.pdb out.pdb --data-dir nosuch");
  EXPECT_EQ(tables.status, 3);
  EXPECT_NE(tables.err.find("nosuch/dis_backbone_trans.dat"), std::string::npos) << tables.err;
}

// --- inputs kept from fuzzing -------------------------------------------------

// Inputs kept from fuzzing (tests/fixtures/fuzz/TARGET/): each goes through
// its own target again, built as a plain program (replay_TARGET) with this
// build's sanitizers, which must end normally. A folder that names no target
// is an error, not a skip: its inputs would never run.
TEST(FuzzFindings, EveryKeptInputIsHandled) {
#ifndef CG_FUZZ_TARGETS
  GTEST_SKIP() << "the replay programs are not built with the fuzz targets";
#else
  std::vector<std::string> targets;
  std::istringstream list(CG_FUZZ_TARGETS);
  for (std::string t; std::getline(list, t, ',');) targets.push_back(t);
  const fs::path root = fs::path(CG_SOURCE_DIR) / "tests/fixtures/fuzz";
  int inputs = 0;
  for (const auto& e : fs::directory_iterator(root)) {
    if (!e.is_directory()) continue;
    const std::string target = e.path().filename().string();
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
      ADD_FAILURE() << e.path() << " names no fuzz target";
      continue;
    }
    for (const auto& input : fs::directory_iterator(e.path())) {
      const std::string cmd = std::string(CG_BINARY_DIR) + "/replay_" + target + " '" + input.path().string() +
                              "' > /dev/null 2>&1";
      const int rc = std::system(cmd.c_str());
      EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << target << " on " << input.path() << ": " << rc;
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no kept input was run";
#endif
}

}  // namespace
}  // namespace cg
