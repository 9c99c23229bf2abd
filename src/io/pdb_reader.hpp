// import_pdb: reads the first model of a PDB file into a structure,
// from a named file or from text in memory, in lines of bounded length and
// up to a bounded size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/structure.hpp"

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

struct ImportStatus {
  int n = 0;                   // residues stored, at most max_residues
  bool over_capacity = false;  // the file holds more than max_residues residues
  // Set (naming the file and what was wrong) when the input broke a limit:
  // reading stopped there and the structure must not be used.
  std::string refused;
};

// Replaces what `residues` held with the residues read, at most
// `max_residues` of them (0: no limit); reports of unknown atoms and skipped
// lines go to `messages`. Throws InputError when the file cannot be opened or is not a
// regular file (a directory, a device, a FIFO).
ImportStatus import_pdb(int max_residues, std::string_view name, Structure& residues,
                        std::ostream& messages);
ImportStatus import_pdb(int max_residues, std::string_view name, Structure& residues,
                        std::ostream& messages, const ReadLimits& limits);

// How import_pdb_text reports. By default as import_pdb; `located` starts
// each report with the file and the position ("FILE: line 12: ...", the
// word from `position`) and puts an unknown-atom report on one line (and
// leaves out hydrogens named from column 13). `residue_lines`, when given,
// receives the line number (from 1) of the first record of each residue
// stored, so that callers can name residues by chain and author number.
// `limits` bound the line length and the size of the text.
struct PdbTextOptions {
  bool located = false;
  std::string_view position = "line";
  std::vector<std::size_t>* residue_lines = nullptr;
  ReadLimits limits;
};

// The same reader over the text of a file held in memory; `label` stands for
// the file name in messages.
ImportStatus import_pdb_text(int max_residues, std::string_view text, std::string_view label,
                             Structure& residues, std::ostream& messages,
                             const PdbTextOptions& options = {});

}  // namespace cg
