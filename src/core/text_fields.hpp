// Small pieces of reading the project's own tab-separated text files (the
// quality model, the orientation table, the relaxed decoys' labels).
#pragma once
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace cg {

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
