// export_pdb: writes the residues of a structure as PDB ATOM records.
#pragma once
#include <string_view>

#include <string>

#include "core/structure.hpp"
#include "io/atom_records.hpp"

namespace cg {

// Throws InputError when the file cannot be created.
void export_pdb(const Structure& residues, std::string_view name);

// The records of model `model` as PDB ATOM and HETATM lines (serial, name,
// alternate location, residue, first character of the chain, number,
// insertion code, coordinates), ending with END: a structure read from
// mmCIF, written out in the format the toolkit writes. Excluded records
// (waters, ligands of the file's own word) are written as HETATM too.
std::string atom_records_as_pdb(const AtomRecords& records, int model);

}  // namespace cg
