/*
 * Turns residues and read atom records back into PDB text. export_pdb builds every ATOM record of
 * a structure in one string, residue by residue and slot by slot with serials counted from 1, then
 * writes that string to the file that pdb_file_name takes from the given name. atom_records_as_pdb
 * formats one model's read records with snprintf and returns text that ends in END.
 */
#include "io/pdb_writer.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/errors.hpp"
#include "core/fixed_columns.hpp"
#include "io/pdb_name.hpp"

namespace cg {
namespace {

// Field widths of the 66-column ATOM record written.
constexpr int width_serial = 4;       // columns 8-11
constexpr int width_res_number = 4;   // columns 23-26
constexpr int width_coordinate = 8;   // columns 31-38, 39-46, 47-54
constexpr int coordinate_decimals = 3;
constexpr int width_b_column = 6;     // occupancy 55-60, temperature factor 61-66
constexpr int b_column_decimals = 2;
constexpr double occupancy = 1.0;
constexpr double temperature_factor = 10.0;
constexpr std::size_t record_length = 67;  // 66 columns and the line end

void append_record(std::string& out, int serial, std::string_view atom_name,
                   std::string_view residue_name, int i, const Vec3& x) {
  out += "ATOM   ";
  out += format_int(serial, width_serial);
  out += "  ";
  out += atom_name;
  out += ' ';
  out += residue_name;
  out += "  ";
  out += format_int(i, width_res_number);
  out += "    ";
  for (double c : x) out += format_fixed(c, width_coordinate, coordinate_decimals);
  out += format_fixed(occupancy, width_b_column, b_column_decimals);
  out += format_fixed(temperature_factor, width_b_column, b_column_decimals);
  out += '\n';
}

}  // namespace

void export_pdb(const Structure& residues, std::string_view name) {
  const int n = residues.size();
  std::string out;
  // The reservation allows about eight records per residue; residues with more atoms simply make
  // the string grow.
  out.reserve(static_cast<std::size_t>(n > 0 ? n : 0) * 8 * record_length);
  int serial = 0;
  for (int i = 1; i <= n; ++i) {
    const Residue& r = residues(i);
    // The type is checked before residue_name and slot_atom_name use it, so a bad code throws
    // before any record of it is written.
    if (r.type < 1 || r.type > n_residue_types)
      throw std::out_of_range("export_pdb: residue " + std::to_string(i) + " has type code " +
                              std::to_string(r.type));
    // Slot order, whatever order the atoms were read in.
    for (int k = 1; k <= max_slots; ++k) {
      if (!r.has(k)) continue;
      ++serial;
      append_record(out, serial, slot_atom_name(k, r.type), residue_name(r.type), i, r.atom(k));
    }
  }

  // The file is opened only after every record is built, so a thrown type error leaves no file
  // behind.
  const std::string path(pdb_file_name(name));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                               &std::fclose);
  if (!file) throw InputError("cannot create PDB file \"" + path + "\"");
  // fflush is checked so that a failed buffered write is reported here; the unique_ptr deleter
  // closes the file on every path.
  if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size() ||
      std::fflush(file.get()) != 0)
    throw InputError("cannot write PDB file \"" + path + "\"");
}

std::string atom_records_as_pdb(const AtomRecords& records, int model) {
  std::string text;
  int serial = 0;
  for (const AtomRecord& a : records.atoms) {
    // Faulty records are left out, and the serial counts only the lines written.
    if (a.model != model || a.fault != RecordFault::none) continue;
    const std::string& chain = records.chains[static_cast<std::size_t>(a.chain)];
    char line[96];
    // The modulo keeps serials in five columns and residue numbers in four, so serial 100000 is
    // written as 0; %.4s and %.3s read the fixed name arrays without needing a terminator.
    std::snprintf(line, sizeof line, "%-6s%5d %.4s%c%.3s %c%4d%c   %8.3f%8.3f%8.3f\n",
                  a.kind == RecordKind::polymer ? "ATOM" : "HETATM", ++serial % 100000, a.atom_name.data(),
                  a.alt_loc, a.residue_name.data(), chain.empty() ? ' ' : chain[0], a.number % 10000,
                  a.insertion, a.position[0], a.position[1], a.position[2]);
    text += line;
  }
  text += "END\n";
  return text;
}

}  // namespace cg
