// mmcif_atom_records: the atom sites of an mmCIF file written as the PDB
// ATOM records the PDB reader reads, so that both formats go through one
// reader with one set of rules.
#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

// One line per row of the _atom_site table, in table order, so that "line N"
// in a reader message is row N of the table. Rows the PDB reader would not
// read are blank lines: HETATM rows and hydrogens (told by type_symbol H or
// D, or by a name starting with H when the file has no type_symbol).
// How reports name a line of the converted records: its row of the table.
inline constexpr std::string_view mmcif_position = "atom_site row";

struct MmcifRecords {
  std::string text;
  std::vector<int> model;           // per line: pdbx_PDB_model_num (1 when absent); unused for blank lines
  std::vector<std::string> chain;   // per line: auth_asym_id (else label_asym_id)
};

// Fields used, author values first: auth_atom_id, auth_comp_id, auth_seq_id,
// pdbx_PDB_ins_code, auth_asym_id (each falling back on its label_ form),
// label_alt_id, Cartn_x/y/z, group_PDB, type_symbol, pdbx_PDB_model_num.
// A coordinate written with a decimal point is copied as written when it
// fits the 8 columns of the PDB field (so that both formats of an entry give
// the same numbers); others (no point, an exponent, too wide) are rounded
// to 3 decimals as a PDB file holds them. Rows whose number or
// coordinates are not numbers are reported to `messages` and left out.
// Throws InputError naming `path` when the text is not mmCIF or has no atom
// sites.
MmcifRecords mmcif_atom_records(std::string_view cif_text, const std::string& path,
                                std::ostream& messages);

// True when `name` ends in .cif or .mmcif (before an optional .gz).
bool is_mmcif_name(std::string_view name);

}  // namespace cg
