// rotprep: converts a text rotamer library into the binary file "rotamer".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include <iostream>

#include "core/errors.hpp"
#include "core/exit_status.hpp"
#include "core/remove_on_signal.hpp"
#include "rotamer/rotamer_library.hpp"

namespace {

using cg::exit_ok;
// Also returned when standard output cannot be flushed after `--help` or `--version`.
constexpr int exit_failed = cg::exit_input;     // the library or the rotamer file could not be used
constexpr int exit_no_library = cg::exit_usage;  // no library named on the command line

constexpr const char* usage =
    "usage: rotprep LIBRARY\n"
    "       rotprep --help | --version\n"
    "\n"
    "Converts the text backbone-dependent rotamer library LIBRARY into the binary\n"
    "file \"rotamer\" in the working directory: for every (phi, psi) bin the most\n"
    "probable rotamers are kept until their cumulative probability passes 0.995.\n"
    "A relative LIBRARY is read from the working directory; trailing blanks are\n"
    "ignored. LIBRARY must be a regular file. Lines without a probability, with an\n"
    "unknown residue name or a value out of range (phi and psi -180..180,\n"
    "probability 0..1, chi -180..360, deviations 0..180) are skipped with a\n"
    "warning. Exit status: 0 success, 1 the library or the rotamer file could not\n"
    "be used (an existing \"rotamer\" is then left as it was, and no temporary\n"
    "file, also when the run is interrupted), 2 no library given.\n";

constexpr const char* no_library_message =
    "rotprep: no rotamer library given\n"
    "usage: rotprep LIBRARY\n"
    "Run 'rotprep --help' for more information.\n";

// Standard output flushed: exit_ok, or a message and exit_failed when it
// could not be written (a full disk, a closed pipe).
int finish_output() {
  // ferror catches an earlier failed write to stdout even when this final flush itself succeeds.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exit_ok;
  std::fprintf(stderr, "rotprep: standard output could not be written: %s\n", std::strerror(errno));
  return exit_failed;
}

}  // namespace

int main(int argc, char** argv) {
  // Only argv[1] is examined. With no argument the view is empty, matches neither flag, and goes
  // on to rotamer_library_name.
  const std::string_view argument = argc > 1 ? std::string_view(argv[1]) : std::string_view{};
  if (argument == "--help" || argument == "-h") {
    std::fputs(usage, stdout);
    return finish_output();
  }
  if (argument == "--version") {
    std::printf("rotprep %s\n", CG_VERSION);
    return finish_output();
  }
  // An empty name from rotamer_library_name is taken to mean that no library was given.
  const std::string name = cg::rotamer_library_name(argument);
  if (name.empty()) {
    std::fputs(no_library_message, stderr);
    return exit_no_library;
  }
  // Installed before the conversion starts, so the handler is in place before any temporary file
  // can exist; the usage text promises none is left when the run is interrupted.
  cg::install_remove_on_signal();
  try {
    // Both the library and the output "rotamer" file are resolved through rotamer_library_path,
    // with the output named by rotamer_file_name.
    cg::convert_rotamer_library(cg::rotamer_library_path(name), name,
                                cg::rotamer_library_path(cg::rotamer_file_name), std::cerr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rotprep: %s\n", e.what());
    return exit_failed;
  }
  return exit_ok;
}
