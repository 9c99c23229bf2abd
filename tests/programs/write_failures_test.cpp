// Programs whose output cannot be written: standard output or an output file
// on a full device (/dev/full), or a file beyond the size limit of the
// process (ulimit -f, SIGXFSZ ignored so that the write fails with EFBIG).
// Every such run ends with a non-zero status and a message that says what
// was not written, never with status 0 and a truncated result.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

using TempDir = test::ScopedTempDir;

struct ShellRun {
  int status = -1;
  std::string err;
};

// Runs the bash script `script` in `work` with the programs' folder as $B,
// the shared structures as $S and the source tree's tables as $T; standard
// output is whatever the script sends it to.
ShellRun run_script(const TempDir& work, const std::string& script) {
  test::write_file(work.file("run.sh"), "B='" CG_BINARY_DIR "'\nS='" + test::shared_dir() +
                                            "/structures'\nT='" CG_SOURCE_DIR "/energydata'\n" + script + "\n");
  const std::string line = "cd '" + work.path() + "' && timeout 300 bash run.sh < /dev/null 2> stderr.txt";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(work.file("stderr.txt"))};
}

TEST(WriteFailures, EveryProgramSaysSoAndFails) {
  struct Case {
    const char* what;
    const char* script;
    const char* message;  // part of the standard error
  };
  // Files over the size limit: written under `ulimit -f 1`, one KiB (room
  // for a message on standard error, not for the file).
  const std::vector<Case> cases = {
      {"cgtool ss, standard output", "$B/cgtool ss $S/1crn.pdb > /dev/full",
       "cgtool: standard output could not be written: No space left on device"},
      {"cgtool dihedrals, standard output", "$B/cgtool dihedrals $S/1crn.pdb > /dev/full",
       "cgtool: standard output could not be written"},
      {"cgtool --help", "$B/cgtool --help > /dev/full", "cgtool: standard output could not be written"},
      {"cgtool profile, the plot", "$B/cgtool profile $S/1crn.pdb --svg /dev/full --data-dir $T > out.txt",
       "/dev/full: could not be written"},
      {"cgtool perturb, the decoy", "$B/cgtool perturb $S/1crn.pdb /dev/full > out.txt", "/dev/full"},
      {"cgtool rebuild, the structure", "$B/cgtool rebuild $S/1crn.pdb /dev/full --data-dir $T > out.txt",
       "/dev/full"},
      {"rotprep --help", "$B/rotprep --help > /dev/full",
       "rotprep: standard output could not be written: No space left on device"},
      {"rotprep --version", "$B/rotprep --version > /dev/full", "rotprep: standard output could not be written"},
      {"rotprep, the rotamer file over the size limit",
       "head -n 400 " CG_SOURCE_DIR "/../shared/rotlib/bbdep02.May.cut.lib > lib.txt; (trap '' XFSZ; ulimit -f 1; "
       "$B/rotprep lib.txt)",
       "cannot write the rotamer file"},
      {"cgtrain --help", "$B/cgtrain --help > /dev/full", "cgtrain: standard output could not be written"},
      {"cgtrain --write-families", "ls $S/1crn.pdb $S/1ubq.pdb | $B/cgtrain --out x --write-families /dev/full",
       "cgtrain: /dev/full: cannot write"},
      {"cgtrain --out, the tables over the size limit",
       "ls $S/1crn.pdb $S/1ubq.pdb $S/1aki.pdb | (trap '' XFSZ; ulimit -f 1; $B/cgtrain --out params)",
       "cannot write parameter file"},
  };
  for (const Case& c : cases) {
    const TempDir work("write_failure");
    const ShellRun r = run_script(work, c.script);
    EXPECT_NE(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
  }
}

}  // namespace
}  // namespace cg
