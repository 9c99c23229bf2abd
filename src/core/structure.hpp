// Structure: the residues of one structure in chain order, as many as it
// has, addressed from 1 as the scoring loops are written. The functions
// that take a structure call its size n in their comments: residues 1..n.
#pragma once
#include <cstddef>
#include <vector>

#include "core/residue.hpp"

namespace cg {

// structure(1) .. structure(structure.size()). A residue added or sized in
// starts as a default Residue (glycine, every coordinate 0, trans, loop),
// so a structure never holds records left over from another one.
struct Structure {
  std::vector<Residue> residues;

  Structure() = default;
  explicit Structure(int n) : residues(n > 0 ? static_cast<std::size_t>(n) : 0) {}

  int size() const { return static_cast<int>(residues.size()); }
  bool empty() const { return residues.empty(); }
  Residue& operator()(int i) { return residues[static_cast<std::size_t>(i - 1)]; }
  const Residue& operator()(int i) const { return residues[static_cast<std::size_t>(i - 1)]; }

  // Appends a default residue and returns it.
  Residue& add() { return residues.emplace_back(); }
  // Keeps the first n residues, or adds default ones up to n.
  void resize(int n) { residues.resize(n > 0 ? static_cast<std::size_t>(n) : 0); }
  // No residue left; the memory is kept for the next structure.
  void clear() { residues.clear(); }

  auto begin() { return residues.begin(); }
  auto end() { return residues.end(); }
  auto begin() const { return residues.begin(); }
  auto end() const { return residues.end(); }
};

}  // namespace cg
