// export_pdb: writes the residues of a structure as PDB ATOM records.
#pragma once
#include <string_view>

#include "core/structure.hpp"

namespace cg {

// Throws InputError when the file cannot be created.
void export_pdb(const Structure& residues, std::string_view name);

}  // namespace cg
