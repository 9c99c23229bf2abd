#include "io/mmcif_reader.hpp"

#include <gemmi/cif.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/fixed_columns.hpp"
#include "core/residue.hpp"
#include "io/modified_residues.hpp"

namespace cg {
namespace {

namespace cif = gemmi::cif;

// Width and decimals of a PDB coordinate field: a value is read as that
// field would hold it.
constexpr std::size_t width_coordinate = 8;
constexpr int implied_decimals = 3;

// Column order of the table asked of gemmi (its first tag must be a
// required one).
enum Column : std::size_t {
  cartn_x,
  cartn_y,
  cartn_z,
  group,
  type_symbol,
  auth_atom,
  label_atom,
  alt_id,
  auth_comp,
  label_comp,
  auth_asym,
  label_asym,
  auth_seq,
  label_seq,
  ins_code,
  model_num,
  entity_id,
};

const std::vector<std::string> tags = {
    "Cartn_x",         "Cartn_y",          "Cartn_z",        "?group_PDB",      "?type_symbol",
    "?auth_atom_id",   "?label_atom_id",   "?label_alt_id",  "?auth_comp_id",   "?label_comp_id",
    "?auth_asym_id",   "?label_asym_id",   "?auth_seq_id",   "?label_seq_id",   "?pdbx_PDB_ins_code",
    "?pdbx_PDB_model_num", "?label_entity_id"};

// The value of the first of two columns that holds one, unquoted; empty
// when neither does.
std::string field(const cif::Table::Row& row, Column first, Column second) {
  for (Column c : {first, second})
    if (row.has(c) && !cif::is_null(row[c])) return cif::as_string(row[c]);
  return {};
}

// The coordinate as the 8-column PDB field holds it: a value written with a
// decimal point is taken as written when it fits the field, any other (no
// point, an exponent, more digits) rounded to 3 decimals first. A value too
// wide for the field (-1000 and below, 10000 and above: large assemblies,
// which only mmCIF can hold) is rounded to 3 decimals the same way and read
// in full; the scorer refuses coordinates beyond what any field holds.
// False when it is no finite number.
bool read_coordinate(const std::string& raw, double& out) {
  const std::string text = cif::as_string(raw);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return false;
  // mmCIF writers drop trailing zeros ("20" for 20.000), so a value without
  // a point is a plain number, never one with implied decimals.
  const bool plain_decimal = text.find('.') != std::string::npos &&
                             text.find_first_of("eE") == std::string::npos;
  if (plain_decimal && text.size() <= width_coordinate)
    return read_real(text, 1, static_cast<int>(width_coordinate), implied_decimals, out);
  char buf[64];
  const int len = std::snprintf(buf, sizeof buf, "%.3f", value);
  if (len <= 0) return false;
  if (static_cast<std::size_t>(len) >= sizeof buf) {  // beyond 1e59: no field holds it either
    out = value;
    return true;
  }
  const int width = std::max(len, static_cast<int>(width_coordinate));
  return read_real(std::string_view(buf, static_cast<std::size_t>(len)), 1, width, implied_decimals, out);
}

bool read_number(const std::string& text, std::int32_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool is_hydrogen(const cif::Table::Row& row, const std::string& atom_name) {
  if (row.has(type_symbol) && !cif::is_null(row[type_symbol])) {
    const std::string element = cif::as_string(row[type_symbol]);
    return element == "H" || element == "D";
  }
  return !atom_name.empty() && atom_name[0] == 'H';
}

// Entities the file calls something other than a polymer (non-polymer,
// water, branched sugars): their atoms are never residues of the chain.
std::unordered_map<std::string, bool> polymer_entities(cif::Block& block) {
  std::unordered_map<std::string, bool> polymer;
  cif::Table entities = block.find("_entity.", {"id", "type"});
  for (std::size_t i = 0; i < entities.length(); ++i) {
    const cif::Table::Row row = entities[static_cast<int>(i)];
    polymer[cif::as_string(row[0])] = cif::as_string(row[1]) == "polymer";
  }
  return polymer;
}

// The standard amino acids, their common modified forms, and UNK (an amino
// acid of unknown type): the residues a file without group_PDB and entity
// types still holds as a chain.
bool amino_acid_name(const std::string& name) {
  if (name.size() != 3) return false;
  return name == "UNK" || modified_residue_parent(name) != 0 ||
         residue_names.find(name + " ") % 4 == 0;
}

template <std::size_t N>
void copy_name(std::string_view text, std::size_t at, std::array<char, N>& to) {
  to.fill(' ');
  if (at >= N) return;
  text = text.substr(0, N - at);
  std::copy(text.begin(), text.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

void parse_mmcif_records(std::string_view cif_text, AtomRecords& out) {
  const std::string& path = out.path;
  out.format = StructureFormat::mmcif;  // reports name rows, not lines
  cif::Document doc;
  try {
    doc = cif::read_memory(cif_text.data(), cif_text.size(), path.c_str());
  } catch (const std::exception& e) {
    throw InputError("cannot read mmCIF file \"" + path + "\": " + e.what());
  }
  for (cif::Block& block : doc.blocks) {
    cif::Table found = block.find("_atom_site.", tags);
    if (!found.ok()) continue;
    // Files joined with cat hold more blocks with atoms: they are counted
    // (the caller says so), the first is read.
    out.atom_blocks = 1;
    for (std::size_t later = static_cast<std::size_t>(&block - doc.blocks.data()) + 1; later < doc.blocks.size(); ++later)
      if (doc.blocks[later].find_mmcif_category("_atom_site.").ok()) ++out.atom_blocks;
    const std::unordered_map<std::string, bool> polymer = polymer_entities(block);
    const std::size_t rows = found.length();
    out.atoms.reserve(out.atoms.size() + rows);
    std::unordered_map<int, int> model_of_number;
    std::unordered_map<std::string, int> model_of_name;
    std::unordered_map<std::string, int> chain_of_name;
    for (std::size_t i = 0; i < rows; ++i) {
      const cif::Table::Row row = found[static_cast<int>(i)];
      const std::string atom_name = field(row, auth_atom, label_atom);
      const std::string residue_name = field(row, auth_comp, label_comp);
      AtomRecord a;
      a.source = static_cast<std::uint32_t>(i + 1);
      // The file's own word first: group_PDB, then the entity's type, then
      // the residue's name.
      const std::string entity = field(row, entity_id, entity_id);
      const auto entity_type = polymer.find(entity);
      const bool entity_known = !entity.empty() && entity_type != polymer.end();
      if (entity_known && !entity_type->second) {
        a.kind = RecordKind::excluded;
      } else if (row.has(group) && !cif::is_null(row[group])) {
        const std::string g = cif::as_string(row[group]);
        a.kind = g == "ATOM" ? RecordKind::polymer : RecordKind::hetero;
      } else if (entity_known || amino_acid_name(residue_name)) {
        a.kind = amino_acid_name(residue_name) || residue_name.size() != 3 ? RecordKind::polymer
                                                                           : RecordKind::hetero;
      } else {
        a.kind = RecordKind::excluded;
      }
      a.hydrogen = is_hydrogen(row, atom_name);
      // The name as PDB columns 13-16 hold it: four characters from column
      // 13, shorter ones from 14.
      copy_name(atom_name, atom_name.size() >= 4 ? 0 : 1, a.atom_name);
      copy_name(residue_name, 0, a.residue_name);
      const std::string alt = field(row, alt_id, alt_id);
      if (!alt.empty()) a.alt_loc = alt[0];
      const std::string insertion = field(row, ins_code, ins_code);
      if (!insertion.empty()) a.insertion = insertion[0];
      const std::string chain = field(row, auth_asym, label_asym);
      const auto [chain_it, new_chain] =
          chain_of_name.emplace(chain, static_cast<int>(out.chains.size()));
      if (new_chain) out.chains.push_back(chain);
      a.chain = chain_it->second;
      int model_number = 1;
      const int next_model = static_cast<int>(out.model_numbers.size()) + 1;
      std::string model_name;
      if (row.has(model_num) && !cif::is_null(row[model_num])) {
        const std::string m = cif::as_string(row[model_num]);
        const auto [end, ec] = std::from_chars(m.data(), m.data() + m.size(), model_number);
        if (ec != std::errc{} || end != m.data() + m.size()) model_name = m;
      }
      if (model_name.empty()) {
        const auto [model_it, new_model] = model_of_number.emplace(model_number, next_model);
        if (new_model) out.model_numbers.push_back(model_number);
        a.model = model_it->second;
      } else {
        // A model named otherwise than by a number is still a model of its
        // own (all such rows were once model 1, read as one structure); it
        // is numbered by its place in the file.
        const auto [model_it, new_model] = model_of_name.emplace(model_name, next_model);
        if (new_model) out.model_numbers.push_back(next_model);
        a.model = model_it->second;
      }
      bool numbers = read_number(field(row, auth_seq, label_seq), a.number);
      for (std::size_t k = 0; k < 3 && numbers; ++k) numbers = read_coordinate(row[cartn_x + k], a.position[k]);
      if (!numbers) a.fault = RecordFault::not_a_number;
      out.atoms.push_back(a);
    }
    return;
  }
  throw InputError("cannot read mmCIF file \"" + path + "\": no _atom_site table");
}

}  // namespace cg
