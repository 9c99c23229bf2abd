// Structure files: which file a name means, and the atom records of a file
// of either format (PDB or mmCIF, either of them gzipped), told from its
// name and its content.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "io/atom_records.hpp"
#include "io/pdb_reader.hpp"

namespace cg {

// True when the name ends in .pdb, .ent, .cif or .mmcif, each also with .gz,
// in any mix of case (A.PDB, b.CIF.GZ).
bool has_structure_extension(std::string_view name);

// True when the name ends in .cif or .mmcif (before an optional .gz), in any
// case.
bool is_mmcif_name(std::string_view name);

// The file a name given by the user opens, trailing blanks removed: the
// name itself when it is a file or ends in a known extension. Otherwise,
// where cutting the name after the first ".pdb" of its file name gives a
// file that exists (a list line "model.pdb  relaxed", an old "x.pdb.1"),
// that file, and `note` says so, naming both.
struct ResolvedName {
  std::string path;
  std::string note;
};
ResolvedName resolve_structure_name(std::string_view name);

struct StructureReadOptions {
  ReadLimits limits;
  // Only the first model is wanted: a PDB file is read to its first ENDMDL.
  bool first_model_only = false;
};

// Replaces `out` with the atom records of the file at `path`. mmCIF when
// the name says so (.cif, .mmcif) or the content starts with a data block
// ("data_"), PDB otherwise; gzip is told from the first two bytes. A file
// over the size limit, or with a line over the line limit, sets
// out.refused. Throws InputError naming the file when it cannot be opened
// (or is no regular file), decompressed or parsed.
void read_structure(const std::string& path, AtomRecords& out, const StructureReadOptions& options);

}  // namespace cg
