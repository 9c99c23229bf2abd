// Relaxed decoys: models made full-atom and relaxed by a force field before
// their C-alpha trace was kept (decoys/relaxed/, tools/decoys/), so that
// they look locally like real predictions. One tab-separated file per
// native, `<chain>.tsv`, with a header naming at least the columns `kind`,
// `tm` and `ca` (x y z of every residue in order, space-separated).
#pragma once
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "core/vec3.hpp"

namespace cg {

struct RelaxedStructure {
  std::string kind;  // native, native_relaxed, native_md, template_relaxed, template_md
  double tm = 0.0;   // TM-score against the native trace
  std::vector<Vec3> ca;
};

// Relaxed structures by the chain they were made from (the file name
// without `.tsv`, e.g. 1abc_A).
using RelaxedSets = std::map<std::string, std::vector<RelaxedStructure>>;

// The structures of one file's text; `label` names it in messages. Throws
// InputError naming the label and line ("label:line: ...") when the header
// lacks a column, a row lacks a column or holds an unreadable number, or
// the traces differ in length.
std::vector<RelaxedStructure> read_relaxed_structures(std::istream& in, const std::string& label);

// The same, of the file at `path`.
std::vector<RelaxedStructure> read_relaxed_file(const std::string& path);

// The files at `paths`, each keyed by its name without folder and `.tsv`.
RelaxedSets read_relaxed_files(const std::vector<std::string>& paths);

// Every `*.tsv` file of `folder`. Throws InputError when the folder cannot
// be read.
RelaxedSets read_relaxed_folder(const std::string& folder);

}  // namespace cg
