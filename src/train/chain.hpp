// Chain: the backbone of one real protein chain (type codes and the N, CA,
// C, O, CB positions as read), kept in memory while the trainer and the
// validation programs pass over a whole training set several times.
#pragma once
#include <string>
#include <vector>

#include "core/structure.hpp"

namespace cg {

struct Chain {
  std::string name;           // file name as given
  std::vector<int> type;      // residue type codes, index 0 is residue 1
  std::vector<Vec3> n, ca, c, o, cb;  // x == missing when absent
  // Set (naming the file and the limit it broke) when the reader refused
  // the file; the chain is then empty and must be left out.
  std::string refused;

  int size() const { return static_cast<int>(type.size()); }
  // 1-based accessors, as the geometry loops are written.
  int type_of(int i) const { return type[i - 1]; }
  const Vec3& n_of(int i) const { return n[i - 1]; }
  const Vec3& ca_of(int i) const { return ca[i - 1]; }
  const Vec3& c_of(int i) const { return c[i - 1]; }
  const Vec3& o_of(int i) const { return o[i - 1]; }
};

// Reads one PDB file with the scoring path's reader. Reader messages go to
// `messages`. Throws InputError when the file cannot be opened. A file the
// reader refuses gives an empty chain with `refused` set.
Chain read_chain(const std::string& name, std::ostream& messages);

// A residue array holding only the C-alpha trace of `ca` with the types of
// `type` (what the scoring path keeps of any structure).
Structure trace_residues(const std::vector<int>& type, const std::vector<Vec3>& ca);

}  // namespace cg
