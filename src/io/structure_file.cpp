#include "io/structure_file.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "core/fixed_columns.hpp"
#include "io/compressed_file.hpp"
#include "io/mmcif_reader.hpp"
#include "io/pdb_name.hpp"

namespace cg {
namespace {

constexpr std::string_view gz_suffix = ".gz";
constexpr std::string_view known_extensions[] = {".pdb", ".ent", ".cif", ".mmcif"};

// PDB columns (1-based) read here.
constexpr std::size_t col_chain = 22;
constexpr std::size_t col_res_number = 23;  // 23-26, insertion code 27
constexpr std::size_t width_res_number_insertion = 5;
constexpr std::size_t col_res_name = 18;  // 18-20
constexpr std::size_t width_res_name = 3;
constexpr std::size_t col_model_serial = 11;  // MODEL serial, 11-14 (read to the line end)

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

std::string_view columns(std::string_view line, std::size_t first, std::size_t width) {
  if (line.size() < first) return {};
  return line.substr(first - 1, width);
}

void index_lines(StructureText& s) {
  s.line_starts.clear();
  std::size_t start = 0;
  while (start < s.text.size()) {
    s.line_starts.push_back(start);
    const std::size_t newline = s.text.find('\n', start);
    start = newline == std::string::npos ? s.text.size() : newline + 1;
  }
  s.line_model.assign(s.line_starts.size(), 0);
  s.line_chain.assign(s.line_starts.size(), -1);
}

// Chains by name, numbered in order of first appearance. Records of one
// chain come in runs, so the last chain asked for is kept at hand.
class ChainIndex {
 public:
  explicit ChainIndex(StructureText& s) : s_(s) {}

  int operator()(std::string_view chain) {
    if (last_ >= 0 && s_.chains[static_cast<std::size_t>(last_)] == chain) return last_;
    const auto [it, added] = seen_.emplace(std::string(chain), static_cast<int>(s_.chains.size()));
    if (added) s_.chains.emplace_back(chain);
    last_ = it->second;
    return last_;
  }

 private:
  StructureText& s_;
  std::unordered_map<std::string, int> seen_;
  int last_ = -1;
};

// Models of a PDB file as the reader sees them: the first runs to the first
// ENDMDL; after an ENDMDL the next MODEL or ATOM record starts another.
void index_pdb_models(StructureText& s) {
  ChainIndex chain_index(s);
  int model = 1;
  int number = 1;
  bool numbered = false;  // the current model's number came from its MODEL record
  bool ended = false;     // an ENDMDL closed the current model
  for (std::size_t k = 0; k < s.line_starts.size(); ++k) {
    const std::string_view line = s.line(k + 1);
    if (line.starts_with("MODEL")) {
      if (ended) {
        ++model;
        ended = false;
      }
      const std::string_view serial = trim(line.size() >= col_model_serial
                                               ? line.substr(col_model_serial - 1)
                                               : std::string_view{});
      int value = 0;
      const auto [end, ec] = std::from_chars(serial.data(), serial.data() + serial.size(), value);
      number = ec == std::errc{} && end == serial.data() + serial.size() ? value : model;
      numbered = true;
      continue;
    }
    if (line.starts_with("ENDMDL")) {
      ended = true;
      continue;
    }
    if (!line.starts_with("ATOM")) continue;
    if (ended) {
      ++model;
      ended = false;
      numbered = false;
    }
    if (s.model_count() < model) s.model_numbers.push_back(numbered ? number : model);
    s.line_model[k] = model;
    s.line_chain[k] = chain_index(trim(columns(line, col_chain, 1)));
  }
}

void index_mmcif_models(StructureText& s, const MmcifRecords& records) {
  ChainIndex chain_index(s);
  std::unordered_map<int, int> model_of_number;
  for (std::size_t k = 0; k < s.line_starts.size() && k < records.model.size(); ++k) {
    if (!s.line(k + 1).starts_with("ATOM")) continue;
    const auto [it, added] =
        model_of_number.emplace(records.model[k], static_cast<int>(s.model_numbers.size()) + 1);
    if (added) s.model_numbers.push_back(records.model[k]);
    s.line_model[k] = it->second;
    s.line_chain[k] = chain_index(records.chain[k]);
  }
}

}  // namespace

bool has_structure_extension(std::string_view name) {
  if (name.ends_with(gz_suffix)) name.remove_suffix(gz_suffix.size());
  return std::any_of(std::begin(known_extensions), std::end(known_extensions),
                     [&](std::string_view e) { return name.ends_with(e); });
}

std::string structure_path(std::string_view name) {
  const std::string_view trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
  if (has_structure_extension(trimmed)) return std::string(trimmed);
  return std::string(pdb_file_name(name));
}

std::string_view StructureText::line(std::size_t number) const {
  const std::size_t start = line_starts[number - 1];
  const std::size_t stop =
      number < line_starts.size() ? line_starts[number] - 1 : text.size();
  std::string_view l(text.data() + start, stop - start);
  if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  return l;
}

StructureText read_structure(std::string_view name, std::ostream& messages, std::uint64_t max_bytes) {
  StructureText s;
  s.path = structure_path(name);
  const bool mmcif = is_mmcif_name(s.path);
  s.format = mmcif ? StructureFormat::mmcif : StructureFormat::pdb;
  FileBytes file = read_file_bytes(s.path, mmcif ? "mmCIF file" : "PDB file", max_bytes);
  if (!file.refused.empty()) {
    s.refused = std::move(file.refused);
    return s;
  }
  std::string& bytes = file.bytes;
  if (!mmcif) {
    s.text = std::move(bytes);
    index_lines(s);
    index_pdb_models(s);
    return s;
  }
  MmcifRecords records = mmcif_atom_records(bytes, s.path, messages);
  s.text = std::move(records.text);
  index_lines(s);
  index_mmcif_models(s, records);
  return s;
}

std::vector<int> chains_of_model(const StructureText& s, int model) {
  std::vector<int> found;
  std::vector<bool> listed(s.chains.size(), false);
  for (std::size_t k = 0; k < s.line_model.size(); ++k) {
    if (s.line_model[k] != model) continue;
    const int c = s.line_chain[k];
    if (!listed[static_cast<std::size_t>(c)]) {
      listed[static_cast<std::size_t>(c)] = true;
      found.push_back(c);
    }
  }
  return found;
}

std::string select_records(const StructureText& s, int model, int chain) {
  std::string out;
  out.reserve(s.text.size());
  for (std::size_t k = 0; k < s.line_starts.size(); ++k) {
    if (s.line_model[k] == model && (chain < 0 || s.line_chain[k] == chain))
      out += s.line(k + 1);
    out += '\n';
  }
  return out;
}

ResidueId residue_id(const StructureText& s, std::size_t line) {
  ResidueId id;
  if (line == 0 || line > s.line_starts.size()) return id;
  const int c = s.line_chain[line - 1];
  if (c >= 0) id.chain = s.chains[static_cast<std::size_t>(c)];
  id.number = trim(columns(s.line(line), col_res_number, width_res_number_insertion));
  id.name = trim(columns(s.line(line), col_res_name, width_res_name));
  return id;
}

std::string residue_label(const StructureText& s, std::size_t line) {
  if (line == 0 || line > s.line_starts.size()) return "residue ?";
  const ResidueId id = residue_id(s, line);
  return "chain " + (id.chain.empty() ? std::string("(blank)") : id.chain) + " residue " + id.number;
}

}  // namespace cg
