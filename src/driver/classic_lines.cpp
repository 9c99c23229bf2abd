/*
 * Builds the text of the classic output lines: a fixed-column result line per structure, and the
 * tab-separated header and per-term lines of --terms, whose numbers go through append_round_trip.
 */
#include "driver/classic_lines.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "core/fixed_columns.hpp"
#include "driver/result_writer.hpp"

namespace cg {
namespace {

// Result line: name field of 25 columns, energy field of 12 with 3 decimals.
constexpr int name_width = 25;
constexpr int energy_width = 12;
constexpr int energy_decimals = 3;

// Only spaces count as blanks. A name that is empty or all blanks gives an empty view, so the name
// field is then 25 spaces.
std::string_view trim_trailing_blanks(std::string_view s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

}  // namespace

std::string format_result_line(std::string_view name, double e) {
  const std::string_view trimmed = trim_trailing_blanks(name);
  std::string line;
  line.reserve(name_width + energy_width);
  // A name of exactly 25 characters also takes this branch and fills the field with no padding; a
  // longer one keeps its first 25 characters.
  if (trimmed.size() >= static_cast<std::size_t>(name_width)) {
    line.append(trimmed.substr(0, name_width));
  } else {
    line.append(name_width - trimmed.size(), ' ');
    line.append(trimmed);
  }
  line += format_fixed(e, energy_width, energy_decimals);
  return line;
}

std::string terms_header() {
  std::string h = "name\ttotal";
  for (std::string_view t : term_names) (h += '\t') += t;
  return h;
}

std::string format_terms_line(std::string_view name, double e, const TermEnergies& terms) {
  std::string line(trim_trailing_blanks(name));
  line += '\t';
  append_round_trip(line, e);
  for (double v : term_values(terms)) {
    line += '\t';
    append_round_trip(line, v);
  }
  return line;
}

}  // namespace cg
