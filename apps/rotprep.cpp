// rotprep: converts a text rotamer library into the binary file "rotamer".
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "rotamer/rotamer_library.hpp"

namespace {

// Exit statuses.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;      // the library or the rotamer file could not be used
constexpr int exit_no_library = 2;  // no library named on the command line

constexpr const char* usage =
    "usage: rotprep LIBRARY\n"
    "       rotprep --help | --version\n"
    "\n"
    "Converts the text backbone-dependent rotamer library LIBRARY into the binary\n"
    "file \"rotamer\" in the working directory: for every (phi, psi) bin the most\n"
    "probable rotamers are kept until their cumulative probability passes 0.995.\n"
    "A relative LIBRARY is read from the working directory; trailing blanks are\n"
    "ignored. Exit status: 0 success, 1 the library or the rotamer file could not\n"
    "be used (an existing \"rotamer\" is then left as it was), 2 no library given.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view argument = argc > 1 ? std::string_view(argv[1]) : std::string_view{};
  if (argument == "--help" || argument == "-h") {
    std::fputs(usage, stdout);
    return exit_ok;
  }
  if (argument == "--version") {
    std::printf("rotprep %s\n", CG_VERSION);
    return exit_ok;
  }
  const std::string name = cg::rotamer_library_name(argument);
  if (name.empty()) {
    std::fputs("need original lib\n", stderr);
    return exit_no_library;
  }
  try {
    cg::convert_rotamer_library(cg::rotamer_library_path(name), name,
                                cg::rotamer_library_path(cg::rotamer_file_name));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rotprep: %s\n", e.what());
    return exit_failed;
  }
  return exit_ok;
}
