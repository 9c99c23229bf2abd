// Relaxed decoys: models made full-atom and relaxed by a force field before
// their C-alpha trace was kept (decoys/relaxed/, tools/decoys/), so that
// they look locally like real predictions. One tab-separated file per
// native, `<chain>.tsv`, with a header naming at least the columns `kind`,
// `tm` and `ca` (x y z of every residue in order, space-separated).
#pragma once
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

// The structures of one file. Throws InputError naming the file and line
// when a row lacks a column or holds an unreadable number, or when the
// traces differ in length.
std::vector<RelaxedStructure> read_relaxed_file(const std::string& path);

// Every `*.tsv` file of `folder`, keyed by the file name without `.tsv`
// (the chain it was made from, e.g. 1abc_A). Throws InputError when the
// folder cannot be read.
std::map<std::string, std::vector<RelaxedStructure>> read_relaxed_folder(const std::string& folder);

}  // namespace cg
