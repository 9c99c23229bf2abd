// cgscore's command line: its options, the usage text, and the RunOptions
// they give.
#pragma once
#include <optional>
#include <ostream>

#include "driver/run_options.hpp"

namespace cg {

// Parses the command line. Returns the options, or the exit status when the
// run ends here (--help prints the usage to `out`: 0; a usage error prints
// a message and the usage hint to `err`: exit_usage).
struct ParsedArgs {
  RunOptions options;
  std::optional<int> exit_status;
};
ParsedArgs parse_cgscore_args(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err);

}  // namespace cg
