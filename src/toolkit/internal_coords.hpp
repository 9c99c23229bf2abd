// Cartesian to internal coordinates: backbone dihedrals phi and psi of every
// residue and the cis flag of every proline, from the N, CA, C atoms.
#pragma once
#include "core/structure.hpp"

namespace cg {

// |omega| below this (radians, strict) makes the peptide bond before a
// proline cis.
inline constexpr double cis_omega_limit = 0.5;

// Fills phi, psi (radians) of residues 1..n and cis_peptide of residues 2..n.
// phi(1) and psi(n) are 0.0; cis_peptide(1) is left as it is. Missing atoms are
// not checked: their sentinel coordinates enter the dihedrals as they stand.
void internal_coordinates(Structure& residues);

}  // namespace cg
