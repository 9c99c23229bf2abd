// The PDB reader: the ATOM and HETATM records of PDB text as atom records
// (io/atom_records.hpp), and import_pdb, which reads a structure file of
// either format and assembles the residues of its first model in one call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/structure.hpp"
#include "io/atom_records.hpp"

namespace cg {

// A PDB record is 80 columns; a line of 64 KiB is no PDB text, and reading
// stops there rather than buffering it.
inline constexpr std::size_t default_max_line_bytes = std::size_t{1} << 16;
// The largest PDB-format entries (99,999 atoms of 81 bytes with their
// headers) stay under 10 MB; 64 MiB leaves room for any real file while a
// file of junk ends in well under a second.
inline constexpr std::uint64_t default_max_structure_bytes = std::uint64_t{64} << 20;

struct ReadLimits {
  std::size_t max_line_bytes = default_max_line_bytes;
  std::uint64_t max_structure_bytes = default_max_structure_bytes;
};

// Appends the atom records of PDB text to `out` (whose path names the file
// in messages). Models: the first runs to the first ENDMDL; after an ENDMDL
// the next MODEL or atom record starts another, numbered by its MODEL
// record. A MODEL record after atoms no ENDMDL closed starts another model
// too, and so does, after an END record, an atom of a chain the model
// already holds (trajectory frames closed by END alone). With
// `first_model_only` reading stops where the first model ends. A line
// longer than the limit sets out.refused and ends the reading.
void parse_pdb_records(std::string_view text, AtomRecords& out, const ReadLimits& limits,
                       bool first_model_only);

struct ImportStatus {
  int n = 0;                   // residues stored, at most max_residues
  bool over_capacity = false;  // the file holds more than max_residues residues
  // Set (naming the file and what was wrong) when the input broke a limit:
  // the structure must not be used.
  std::string refused;
};

// Reads the file `name` refers to (PDB or mmCIF, plain or gzipped; see
// io/structure_file.hpp) and replaces what `residues` held with the residues
// of its first model, at most `max_residues` of them (0: no limit). The
// reader's reports go to `messages` in the classic form. Throws InputError
// when the file cannot be opened, is not a regular file (a directory, a
// device, a FIFO) or cannot be decompressed or parsed.
ImportStatus import_pdb(int max_residues, std::string_view name, Structure& residues,
                        std::ostream& messages);
ImportStatus import_pdb(int max_residues, std::string_view name, Structure& residues,
                        std::ostream& messages, const ReadLimits& limits);

// How import_pdb_text reports. By default as import_pdb; `located` starts
// each report with the file and the position ("FILE: line 12: ...", the
// word from `position`) and puts an unknown-atom report on one line (and
// leaves out hydrogens named from column 13). `residue_lines`, when given,
// receives the line number (from 1) of the first record of each residue
// stored. `limits` bound the line length and the size of the text.
struct PdbTextOptions {
  bool located = false;
  std::string_view position = "line";
  std::vector<std::size_t>* residue_lines = nullptr;
  ReadLimits limits;
};

// The same over PDB text held in memory; `label` stands for the file name in
// messages.
ImportStatus import_pdb_text(int max_residues, std::string_view text, std::string_view label,
                             Structure& residues, std::ostream& messages,
                             const PdbTextOptions& options = {});

}  // namespace cg
