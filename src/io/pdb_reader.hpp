// import_pdb: reads the first model of a PDB file into the residue array.
#pragma once
#include <ostream>
#include <string_view>
#include <vector>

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

// How import_pdb_text reports. By default as import_pdb; `located` starts
// each report with the file and the position ("FILE: line 12: ...", the
// word from `position`) and puts an unknown-atom report on one line (and
// leaves out hydrogens named from column 13). `residue_lines`, when given,
// receives the line number (from 1) of the first record of each residue
// stored, so that callers can name residues by chain and author number.
struct PdbTextOptions {
  bool located = false;
  std::string_view position = "line";
  std::vector<std::size_t>* residue_lines = nullptr;
};

// The same reading from PDB text already in memory; `path` names it in
// messages.
ImportStatus import_pdb_text(int capacity, std::string_view text, std::string_view path,
                             ResidueArray& residues, std::ostream& messages,
                             const PdbTextOptions& options = {});

}  // namespace cg
