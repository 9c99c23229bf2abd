// import_pdb: reads the first model of a PDB file into the residue array.
#pragma once
#include <ostream>
#include <string_view>

#include "core/residue.hpp"

namespace cg {

struct ImportStatus {
  int n = 0;                   // residues stored, at most the capacity
  bool over_capacity = false;  // the file holds more residues than the capacity
};

// Stores residues(1..n); reports of unknown atoms and skipped lines go to
// `messages`. Throws InputError when the file cannot be opened.
ImportStatus import_pdb(int capacity, std::string_view name, ResidueArray& residues,
                        std::ostream& messages);

}  // namespace cg
