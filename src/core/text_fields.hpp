// Small pieces of reading text: the project's own tab-separated files (the
// quality model, the orientation table, the relaxed decoys' labels), and
// the blank-padded fields of structure files.
#pragma once
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

// `s` without the blanks (spaces) before and after it.
inline std::string_view trim_blanks(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The fields of a line cut at every tab; an empty line is one empty field.
inline std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The whole of `text` read as a finite number (strtod's syntax); none when
// it is empty, has anything after the number, overflows or is not finite.
inline std::optional<double> finite_number(const std::string& text) {
  char* stop = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &stop);
  if (text.empty() || *stop != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace cg
