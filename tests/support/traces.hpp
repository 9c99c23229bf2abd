// C-alpha traces of ideal secondary structure and residue arrays built from
// them, for tests of the geometry routines.
#pragma once
#include <string_view>
#include <vector>

#include "core/structure.hpp"

namespace cg::test {

// Ideal right-handed alpha helix: radius 2.3 A, rise 1.5 A and 100 degrees
// per residue (C-alpha spacing about 3.83 A), along z.
std::vector<Vec3> alpha_helix_trace(int n);

// Ideal extended strand along x: rise 3.3 A per residue, zigzag of +-0.95 A
// in y (C-alpha spacing about 3.81 A).
std::vector<Vec3> strand_trace(int n);

// Residues 1..n with the given C-alphas, every other slot missing, type
// codes from `types` (one 3-letter name per residue, blank-separated), or
// alanine when `types` is empty.
Structure residues_from_trace(const std::vector<Vec3>& ca, std::string_view types = {});

// A copy of the first k residues of s, for routines asked about the start
// of a chain.
inline Structure first_residues(const Structure& s, int k) {
  Structure part = s;
  part.resize(k);
  return part;
}

}  // namespace cg::test
