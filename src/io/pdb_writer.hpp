// export_pdb: writes residues 1..n as PDB ATOM records.
#pragma once
#include <string_view>

#include "core/structure.hpp"

namespace cg {

// Throws InputError when the file cannot be created.
void export_pdb(int n, const Structure& residues, std::string_view name);

}  // namespace cg
