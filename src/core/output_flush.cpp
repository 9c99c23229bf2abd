/*
 * Flushes a program's standard output at its end and returns exit_input, with a message, when the
 * flush fails.
 */
#include "core/output_flush.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace cg {

int flushed_status(std::ostream& out, std::ostream& err, std::string_view program, int status) {
  // Cleared so that only an error from this flush is reported.
  errno = 0;
  if (out.flush()) return status;
  err << program << ": standard output could not be written"
      << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
  return exit_input;
}

}  // namespace cg
