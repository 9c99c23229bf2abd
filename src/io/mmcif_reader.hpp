// The mmCIF reader: the rows of an mmCIF file's _atom_site table as atom
// records (io/atom_records.hpp), by the same rules as the PDB reader's
// records, so that both forms of an entry give the same residues.
#pragma once
#include <string_view>

#include "io/atom_records.hpp"

namespace cg {

// Appends the atom sites of the first data block that has them to `out`
// (whose path names the file in messages), in table order; a record's
// source is its row of the table. Fields, author values first:
// auth_atom_id, auth_comp_id, auth_seq_id, pdbx_PDB_ins_code, auth_asym_id
// (each falling back on its label_ form), label_alt_id, Cartn_x/y/z,
// type_symbol, pdbx_PDB_model_num; whether an atom is part of the polymer
// from group_PDB (ATOM or HETATM), the entity's type (label_entity_id,
// _entity.type: waters, ions and ligands are excluded), or, where the file
// has neither, the residue name. A coordinate is read as the 8-column PDB
// field would hold it (to 3 decimals), so that both formats of an entry give
// the same numbers. Throws InputError naming the file when the text is not
// mmCIF or has no atom sites.
void parse_mmcif_records(std::string_view cif_text, AtomRecords& out);

}  // namespace cg
