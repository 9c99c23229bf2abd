#include "io/mmcif_reader.hpp"

#include <gemmi/cif.hpp>

#include <charconv>
#include <cstdio>
#include <exception>

#include "core/errors.hpp"

namespace cg {
namespace {

namespace cif = gemmi::cif;

// PDB ATOM record columns (1-based) written here; the reader reads the
// same columns.
constexpr std::size_t record_length = 54;  // through z
constexpr std::size_t col_atom_name = 13;  // 13-16; names under 4 characters start at 14
constexpr std::size_t col_alt_loc = 17;
constexpr std::size_t col_res_name = 18;  // 18-20
constexpr std::size_t col_chain = 22;
constexpr std::size_t col_res_number = 23;  // 23-26
constexpr std::size_t width_res_number = 4;
constexpr std::size_t col_insertion = 27;
constexpr std::size_t col_x = 31;  // x 31-38, y 39-46, z 47-54
constexpr std::size_t width_coordinate = 8;
// Residue numbers wider than the 4 columns are written modulo 10^4: the
// reader then still sees every change of number.
constexpr long res_number_modulus = 10000;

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
};

const std::vector<std::string> tags = {
    "Cartn_x",        "Cartn_y",        "Cartn_z",       "?group_PDB",     "?type_symbol",   "?auth_atom_id", "?label_atom_id",
    "?label_alt_id",  "?auth_comp_id",  "?label_comp_id", "?auth_asym_id",
    "?label_asym_id", "?auth_seq_id",   "?label_seq_id", "?pdbx_PDB_ins_code",
    "?pdbx_PDB_model_num"};

// The value of the first of two columns that holds one, unquoted; empty
// when neither does.
std::string field(const cif::Table::Row& row, Column first, Column second) {
  for (Column c : {first, second})
    if (row.has(c) && !cif::is_null(row[c])) return cif::as_string(row[c]);
  return {};
}

void put(std::string& line, std::size_t first_col, std::string_view text, std::size_t width) {
  text = text.substr(0, width);
  line.replace(first_col - 1, text.size(), text);
}

void put_right(std::string& line, std::size_t first_col, std::string_view text,
               std::size_t width) {
  put(line, first_col + width - std::min(width, text.size()), text, width);
}

// The coordinate as the 8-column field holds it, or empty when the value is
// not a number or too large for the field.
std::string coordinate_field(const std::string& raw) {
  const std::string text = cif::as_string(raw);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return {};
  // Without a decimal point the PDB reader would take the last three digits
  // as decimals ("20" as 0.020); mmCIF writers drop trailing zeros ("20" for
  // 20.000), so such values and exponents are written out with a point.
  const bool plain_decimal = text.find('.') != std::string::npos &&
                             text.find_first_of("eE") == std::string::npos;
  if (plain_decimal && text.size() <= width_coordinate) return text;
  char buf[32];
  const int len = std::snprintf(buf, sizeof buf, "%.3f", value);
  if (len <= 0 || static_cast<std::size_t>(len) > width_coordinate) return {};
  return std::string(buf, static_cast<std::size_t>(len));
}

// The residue number for columns 23-26, or empty when it is not a number.
std::string residue_number_field(const std::string& text) {
  long number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc{} || end != text.data() + text.size()) return {};
  if (text.size() <= width_res_number) return text;
  return std::to_string(number % res_number_modulus);
}

bool is_hydrogen(const cif::Table::Row& row, const std::string& atom_name) {
  if (row.has(type_symbol) && !cif::is_null(row[type_symbol])) {
    const std::string element = cif::as_string(row[type_symbol]);
    return element == "H" || element == "D";
  }
  return !atom_name.empty() && atom_name[0] == 'H';
}

}  // namespace

// Written without C++20's ends_with: clang builds this file as C++17 (see
// CMakeLists.txt).
static bool has_suffix(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

bool is_mmcif_name(std::string_view name) {
  if (has_suffix(name, ".gz")) name.remove_suffix(3);
  return has_suffix(name, ".cif") || has_suffix(name, ".mmcif");
}

MmcifRecords mmcif_atom_records(std::string_view cif_text, const std::string& path,
                                std::ostream& messages) {
  cif::Document doc;
  try {
    doc = cif::read_memory(cif_text.data(), cif_text.size(), path.c_str());
  } catch (const std::exception& e) {
    throw InputError("cannot read mmCIF file \"" + path + "\": " + e.what());
  }
  MmcifRecords out;
  for (cif::Block& block : doc.blocks) {
    cif::Table found = block.find("_atom_site.", tags);
    if (!found.ok()) continue;
    const std::size_t rows = found.length();
    out.model.assign(rows, 0);
    out.chain.assign(rows, {});
    out.text.reserve(rows * (record_length + 1));
    for (std::size_t i = 0; i < rows; ++i) {
      const cif::Table::Row row = found[static_cast<int>(i)];
      const std::string atom_name = field(row, auth_atom, label_atom);
      const bool atom_record = !row.has(group) || cif::as_string(row[group]) == "ATOM";
      if (!atom_record || is_hydrogen(row, atom_name)) {
        out.text += '\n';
        continue;
      }
      const std::string number = residue_number_field(field(row, auth_seq, label_seq));
      const std::string x = coordinate_field(row[cartn_x]);
      const std::string y = coordinate_field(row[cartn_y]);
      const std::string z = coordinate_field(row[cartn_z]);
      if (number.empty() || x.empty() || y.empty() || z.empty()) {
        messages << path << ": " << mmcif_position << ' ' << i + 1
                 << ": residue number or coordinates not a number, atom site skipped\n";
        out.text += '\n';
        continue;
      }
      std::string line(record_length, ' ');
      put(line, 1, "ATOM", 4);
      put(line, atom_name.size() >= 4 ? col_atom_name : col_atom_name + 1, atom_name, 4);
      const std::string alt = field(row, alt_id, alt_id);
      if (!alt.empty()) put(line, col_alt_loc, alt, 1);
      put(line, col_res_name, field(row, auth_comp, label_comp), 3);
      const std::string chain = field(row, auth_asym, label_asym);
      put(line, col_chain, chain, 1);
      put_right(line, col_res_number, number, width_res_number);
      const std::string insertion = field(row, ins_code, ins_code);
      if (!insertion.empty()) put(line, col_insertion, insertion, 1);
      put_right(line, col_x, x, width_coordinate);
      put_right(line, col_x + width_coordinate, y, width_coordinate);
      put_right(line, col_x + 2 * width_coordinate, z, width_coordinate);
      out.text += line;
      out.text += '\n';
      int model = 1;
      if (row.has(model_num) && !cif::is_null(row[model_num])) {
        const std::string m = cif::as_string(row[model_num]);
        std::from_chars(m.data(), m.data() + m.size(), model);
      }
      out.model[i] = model;
      out.chain[i] = chain;
    }
    return out;
  }
  throw InputError("cannot read mmCIF file \"" + path + "\": no _atom_site table");
}

}  // namespace cg
