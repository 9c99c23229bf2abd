// Diagnostics: what the geometry or an energy term noticed about one
// structure, handed back as values for the caller to report in its own words
// (the scoring program prints them as warning lines, other callers drop
// them). Callees append and never clear, so one list gathers a structure's
// diagnostics in the order they were found: the backbone rebuild's first,
// then the solvent term's.
#pragma once
#include <vector>

namespace cg {

enum class DiagnosticKind {
  // A C-alpha span of peptide unit `residue` (CA(i-1)..CA(i+1) or
  // CA(i)..CA(i+2)) is too long for a continuous chain: the backbone was
  // rebuilt from the shortest span row anyway. A unit whose two spans are
  // both too long gives two entries.
  chain_break,
  // Some other residue's C-alpha lies (almost) on the side-chain sphere
  // centre of residue `residue`, the one whose exposure was being estimated.
  atom_overlap,
};

struct Diagnostic {
  DiagnosticKind kind;
  int residue;  // from 1
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

using Diagnostics = std::vector<Diagnostic>;

}  // namespace cg
