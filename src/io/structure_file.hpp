// StructureText: one structure file (PDB or mmCIF, either of them gzipped)
// read into the PDB records the PDB reader reads, with the models and chains
// it holds, so that a caller can score each model or each chain apart.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "io/pdb_reader.hpp"

namespace cg {

enum class StructureFormat { pdb, mmcif };

// True when the name ends in .pdb, .ent, .cif or .mmcif, each also with .gz.
bool has_structure_extension(std::string_view name);

// The file a name given by the user opens: a name ending in a known
// extension as given, any other by the PDB reader's rule (up to the first
// ".pdb" of the file's own name, else the whole name, trailing blanks
// removed).
std::string structure_path(std::string_view name);

struct StructureText {
  std::string path;  // the file opened
  StructureFormat format = StructureFormat::pdb;
  std::string text;                      // PDB records
  std::vector<std::size_t> line_starts;  // offset of line k + 1 in text
  // Per line: the model (1 for the first model in the file, 2 for the next,
  // ...) and chain (index into `chains`) of an ATOM record; 0 and -1 for
  // any other line.
  std::vector<int> line_model;
  std::vector<int> line_chain;
  std::vector<std::string> chains;
  std::vector<int> model_numbers;  // the number each model carries in the file
  // Set (naming the file and why) when the file was over the size limit
  // and not read; everything else is then empty.
  std::string refused;

  int model_count() const { return static_cast<int>(model_numbers.size()); }
  std::string_view line(std::size_t number) const;  // line `number`, from 1, without its end
};

// Reads the file `name` refers to. The format comes from the extension
// (.cif and .mmcif are mmCIF, anything else PDB); gzip from the first two
// bytes. mmCIF conversion reports go to `messages`. A file larger than
// `max_bytes` is not read (`refused` says so). Throws InputError naming the
// file when it cannot be opened (or is no regular file), decompressed or
// parsed.
StructureText read_structure(std::string_view name, std::ostream& messages,
                             std::uint64_t max_bytes = default_max_structure_bytes);

// Chains (indices into chains) with ATOM records in model `model`, in
// order of first appearance.
std::vector<int> chains_of_model(const StructureText& s, int model);

// The records with only the ATOM records of model `model` kept, and of them
// only chain `chain` unless it is negative; every other line is left empty,
// so that line numbers stay those of the file.
std::string select_records(const StructureText& s, int model, int chain);

// The author's names of the residue whose first record is on `line`: its
// chain, its number with the insertion code (if any) and its residue name.
// All empty for a line that is not there.
struct ResidueId {
  std::string chain;
  std::string number;
  std::string name;
};
ResidueId residue_id(const StructureText& s, std::size_t line);

// Names the residue whose first record is on `line`: "chain A residue 45"
// (with its insertion code, if any).
std::string residue_label(const StructureText& s, std::size_t line);

}  // namespace cg
