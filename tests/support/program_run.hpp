// Runs a built program in a working directory with a shell command line and
// collects its exit status, standard output and standard error.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg::test {

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// `args` is pasted into the command line as given (quote paths with blanks).
inline ProgramRun run_in(const ScopedTempDir& work, const std::string& program, const std::string& args) {
  const std::string command = "cd '" + work.path() + "' && '" + program + "' " + args +
                              " < /dev/null > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  return ProgramRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(work.file("stdout.txt")),
                    read_file(work.file("stderr.txt"))};
}

}  // namespace cg::test
