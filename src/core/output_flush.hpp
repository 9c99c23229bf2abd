// Ending a program's output: what it wrote to standard output may still be
// buffered, and a full disk or a closed pipe only shows when it is flushed.
#pragma once
#include <ostream>
#include <string_view>

#include "core/exit_status.hpp"

namespace cg {

// `out` flushed: `status`, or a message naming `program` on `err` and
// exit_input when anything written to `out` was lost.
int flushed_status(std::ostream& out, std::ostream& err, std::string_view program, int status = exit_ok);

}  // namespace cg
