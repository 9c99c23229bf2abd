/*
 * Moves chains between the scoring path's residue arrays and Chain records: read_chain copies each
 * imported residue's type and N, CA, C, O and CB positions into 0-based vectors, and
 * trace_residues builds a residue array that holds only C-alpha positions and types.
 */
#include "train/chain.hpp"

#include <ostream>

#include "io/pdb_reader.hpp"

namespace cg {

Chain read_chain(const std::string& name, std::ostream& messages) {
  Structure residues;
  const ImportStatus status = import_pdb(max_residues, name, residues, messages);
  Chain chain;
  chain.name = name;
  // A refused file yields a chain with only its name and refused set, all vectors empty.
  if (!status.refused.empty()) {
    chain.refused = status.refused;
    return chain;
  }
  const int n = status.n;
  chain.type.resize(n);
  chain.n.resize(n);
  chain.ca.resize(n);
  chain.c.resize(n);
  chain.o.resize(n);
  chain.cb.resize(n);
  for (int i = 1; i <= n; ++i) {
    const Residue& r = residues(i);
    chain.type[i - 1] = r.type;
    chain.n[i - 1] = r.atom(slot_n);
    chain.ca[i - 1] = r.atom(slot_ca);
    chain.c[i - 1] = r.atom(slot_c);
    chain.o[i - 1] = r.atom(slot_o);
    // Glycine's CB is always stored as the missing sentinel, whatever the residue holds in that
    // slot.
    chain.cb[i - 1] = r.type == type_gly ? Vec3{missing, 0.0, 0.0} : r.atom(slot_cb);
  }
  return chain;
}

Structure trace_residues(const std::vector<int>& type, const std::vector<Vec3>& ca) {
  const int n = static_cast<int>(type.size());
  Structure residues(n);
  for (int i = 1; i <= n; ++i) {
    Residue& r = residues(i);
    r.type = type[i - 1];
    // Every atom slot is cleared to missing first, so only the C-alpha is present.
    for (auto& a : r.xyz) a = {missing, 0.0, 0.0};
    r.atom(slot_ca) = ca[i - 1];
  }
  return residues;
}

}  // namespace cg
