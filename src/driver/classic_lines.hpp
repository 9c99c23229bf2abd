// cgscore's classic output lines: the fixed-column result line of a
// structure, and the tab-separated per-term lines of --terms. The rows of
// the tsv and jsonl formats are made in driver/result_writer.hpp.
#pragma once
#include <string>
#include <string_view>

#include "energy/weights.hpp"

namespace cg {

// The 37-column result line (without its line end): the name with trailing
// blanks removed, cut to 25 characters or right-aligned in 25, then e with
// three decimals right-aligned in 12 (asterisks when too wide).
std::string format_result_line(std::string_view name, double e);

// The per-term view: header and one line per structure (no line ends).
std::string terms_header();
std::string format_terms_line(std::string_view name, double e, const TermEnergies& terms);

}  // namespace cg
