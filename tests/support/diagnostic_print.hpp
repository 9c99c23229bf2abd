// How a failed expectation shows a diagnostic: "chain_break at 4".
#pragma once
#include <ostream>

#include "geometry/diagnostics.hpp"

namespace cg {

inline void PrintTo(const Diagnostic& d, std::ostream* os) {
  *os << (d.kind == DiagnosticKind::chain_break ? "chain_break" : "atom_overlap") << " at " << d.residue;
}

}  // namespace cg
