// The words the scoring program reports the geometry's and the terms'
// diagnostics in: the one place their text is made.
#pragma once
#include <ostream>
#include <string>

#include "geometry/diagnostics.hpp"

namespace cg {

// The classic line of one diagnostic, with its leading blank and newline:
// " warning: chain is broken at residue" and the residue in the free format
// of an integer, or " error!!!!,atom overlap!".
std::string diagnostic_text(const Diagnostic& d);

// The same without the leading blanks and the newline, to follow a name
// ("NAME: error!!!!,atom overlap!").
std::string diagnostic_message(const Diagnostic& d);

// Writes the classic line of every entry, in order.
void write_diagnostics(std::ostream& out, const Diagnostics& diagnostics);

}  // namespace cg
