/*
 * Reads tab-separated tables of relaxed structures into RelaxedStructure records.
 * read_relaxed_structures parses one stream, read_relaxed_file opens one path for it,
 * read_relaxed_files keys each file's list by the file's stem, and read_relaxed_folder collects
 * the folder's .tsv paths in sorted order before handing them on. The first line is always the
 * header that locates the kind, tm and ca columns, and every later non-empty row becomes one
 * structure. Every failure raises InputError, prefixed with the label and line.
 */
#include "train/relaxed_decoys.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.hpp"
#include "core/text_fields.hpp"

namespace cg {

namespace {

// Succeeds only when the whole text is one number: from_chars must report no error and must
// consume every character, so a field like "0.5x" or an empty field fails.
bool parse_number(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

std::vector<RelaxedStructure> read_relaxed_structures(std::istream& in, const std::string& label) {
  std::string row;
  int line = 0;
  int kind_col = -1, tm_col = -1, ca_col = -1;
  std::vector<RelaxedStructure> out;
  while (std::getline(in, row)) {
    ++line;
    const std::string where = label + ":" + std::to_string(line) + ": ";
    const std::vector<std::string> fields = tab_fields(row);
    if (line == 1) {
      for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k] == "kind") kind_col = static_cast<int>(k);
        if (fields[k] == "tm") tm_col = static_cast<int>(k);
        if (fields[k] == "ca") ca_col = static_cast<int>(k);
      }
      if (kind_col < 0 || tm_col < 0 || ca_col < 0)
        throw InputError(where + "the header must name the columns kind, tm and ca");
      continue;
    }
    // Blank rows after the header are skipped rather than rejected.
    if (row.empty()) continue;
    const int last = std::max({kind_col, tm_col, ca_col});
    if (static_cast<int>(fields.size()) <= last)
      throw InputError(where + "expected " + std::to_string(last + 1) + " columns or more");
    RelaxedStructure s;
    s.kind = fields[kind_col];
    // The negated range test also rejects NaN, because every comparison with NaN is false. So a
    // score counts as readable only when it lies in [0, 1].
    if (!parse_number(fields[tm_col], s.tm) || !(s.tm >= 0.0 && s.tm <= 1.0))
      throw InputError(where + "unreadable TM-score '" + fields[tm_col] + "'");
    std::istringstream coords(fields[ca_col]);
    std::string x, y, z;
    // Tokens are taken in threes. One or two leftover tokens fail the y/z read and raise the
    // error. An empty ca field gives an empty trace.
    while (coords >> x) {
      Vec3 p{};
      if (!(coords >> y >> z) || !parse_number(x, p[0]) || !parse_number(y, p[1]) || !parse_number(z, p[2]))
        throw InputError(where + "the C-alpha coordinates are not triples of numbers");
      s.ca.push_back(p);
    }
    // Every trace must have the same length as the first row's trace, so the structures of one
    // file share a residue count.
    if (!out.empty() && s.ca.size() != out.front().ca.size())
      throw InputError(where + "trace of " + std::to_string(s.ca.size()) + " residues, the file's first has " +
                       std::to_string(out.front().ca.size()));
    out.push_back(std::move(s));
  }
  // A stream with no lines at all is an error. A file with only a header returns an empty list.
  if (line == 0) throw InputError(label + ": empty file");
  return out;
}

std::vector<RelaxedStructure> read_relaxed_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw InputError(path + ": cannot open");
  return read_relaxed_structures(in, path);
}

RelaxedSets read_relaxed_files(const std::vector<std::string>& paths) {
  RelaxedSets out;
  // Two paths with the same stem in different folders map to one key, and the later file replaces
  // the earlier one.
  for (const std::string& path : paths) out[std::filesystem::path(path).stem().string()] = read_relaxed_file(path);
  return out;
}

RelaxedSets read_relaxed_folder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) throw InputError(folder + ": cannot read the folder (" + ec.message() + ")");
  std::vector<std::string> paths;
  for (const auto& entry : it)
    if (entry.path().extension() == ".tsv") paths.push_back(entry.path().string());
  // Sorting fixes the reading order, which directory iteration does not guarantee.
  std::sort(paths.begin(), paths.end());
  return read_relaxed_files(paths);
}

}  // namespace cg
