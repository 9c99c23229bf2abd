/*
 * Turns a name given by the user into a file path, tells PDB from mmCIF by the file's name and
 * then its content, and hands the bytes to the matching parser. read_file_bytes applies the size
 * limit before any parsing, and a refusal ends the read with only `path` and `refused` set.
 * chains_of_model then picks, from the parsed records, the chains of one model that hold at least
 * one residue the assembly could score.
 */
#include "io/structure_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "io/compressed_file.hpp"
#include "io/mmcif_reader.hpp"
#include "io/modified_residues.hpp"
#include "io/pdb_name.hpp"
#include "io/residue_assembly.hpp"

namespace cg {
namespace {

constexpr std::string_view gz_suffix = ".gz";
constexpr std::string_view known_extensions[] = {".pdb", ".ent", ".cif", ".mmcif"};
constexpr std::string_view mmcif_extensions[] = {".cif", ".mmcif"};

// Case-insensitive suffix test; the cast to unsigned char keeps std::tolower defined for bytes
// above 127.
bool ends_with_any_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

// Strips one trailing ".gz", so "b.CIF.GZ" is tested as "b.CIF".
std::string_view without_gz(std::string_view name) {
  if (ends_with_any_case(name, gz_suffix)) name.remove_suffix(gz_suffix.size());
  return name;
}

// Any path that stat can describe counts, a directory included.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// True when the text opens with an mmCIF data block: "data_" after blank
// lines and comments.
bool starts_data_block(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '#') {
      const std::size_t end = text.find('\n', i);
      // A comment that runs to the end of the text with no newline means no data block follows.
      if (end == std::string_view::npos) return false;
      i = end + 1;
    } else {
      // For "# note\ndata_x" the comment is skipped, i stops at 'd', and the result is true; any
      // other first character gives false.
      return ends_with_any_case(text.substr(i, 5), "data_") && text.size() - i >= 5;
    }
  }
  return false;
}

}  // namespace

std::string_view position_word(StructureFormat format) {
  return format == StructureFormat::mmcif ? "atom_site row" : "line";
}

// Chains come out in the order their first qualifying atom appears; `listed` keeps a chain from
// being added twice, so each a.chain must be a valid index into records.chains.
std::vector<int> chains_of_model(const AtomRecords& records, int model) {
  std::vector<int> found;
  std::vector<bool> listed(records.chains.size(), false);
  for (const AtomRecord& a : records.atoms) {
    if (a.model != model || listed[static_cast<std::size_t>(a.chain)]) continue;
    // A chain of waters or ligands alone has no residue to score, nor one of
    // DNA or RNA, or of waters and ions written as ATOM records.
    if (a.kind == RecordKind::excluded ||
        (a.kind == RecordKind::hetero && modified_residue_parent(a.residue_name_view()) == 0) ||
        never_a_residue(a.residue_name_view()))
      continue;
    listed[static_cast<std::size_t>(a.chain)] = true;
    found.push_back(a.chain);
  }
  return found;
}

bool has_structure_extension(std::string_view name) {
  name = without_gz(name);
  return std::any_of(std::begin(known_extensions), std::end(known_extensions),
                     [&](std::string_view e) { return ends_with_any_case(name, e); });
}

bool is_mmcif_name(std::string_view name) {
  name = without_gz(name);
  return std::any_of(std::begin(mmcif_extensions), std::end(mmcif_extensions),
                     [&](std::string_view e) { return ends_with_any_case(name, e); });
}

ResolvedName resolve_structure_name(std::string_view name) {
  // An all-blank name trims to empty and is returned as it is.
  const auto last = name.find_last_not_of(' ');
  const std::string trimmed(last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1));
  if (trimmed.empty() || has_structure_extension(trimmed) || exists(trimmed)) return {trimmed, {}};
  const std::string cut(pdb_file_name(trimmed));
  // cut equal to trimmed means there was no ".pdb" to cut at; e.g. "model.pdb  relaxed" cuts to
  // "model.pdb" only when that file exists.
  if (cut == trimmed || !exists(cut)) return {trimmed, {}};
  return {cut, "\"" + trimmed + "\" is no file; read \"" + cut + "\" (the name up to its .pdb)"};
}

void read_structure(const std::string& path, AtomRecords& out, const StructureReadOptions& options) {
  out.clear();
  out.path = path;
  // The name alone picks the label of a size refusal; the content test below can still choose
  // mmCIF.
  const bool mmcif_name = is_mmcif_name(path);
  FileBytes file = read_file_bytes(path, mmcif_name ? "mmCIF file" : "PDB file",
                                   options.limits.max_structure_bytes);
  if (!file.refused.empty()) {
    out.refused = std::move(file.refused);
    return;
  }
  // Lines ended by CR alone (old Mac editors): without this the whole file
  // is one line, read as one record (PDB) or as no table (mmCIF).
  if (file.bytes.find('\n') == std::string::npos) std::replace(file.bytes.begin(), file.bytes.end(), '\r', '\n');
  if (mmcif_name || starts_data_block(file.bytes)) {
    parse_mmcif_records(file.bytes, out);  // marks the records mmCIF itself
    return;
  }
  // Only the PDB parser receives the line limits and first_model_only; the mmCIF branch gets
  // neither.
  parse_pdb_records(file.bytes, out, options.limits, options.first_model_only);
}

}  // namespace cg
