// triplet_term: contact energy between residue triplets.
#pragma once
#include <array>
#include <ostream>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Coarse chemical class (0..3) of a residue type code: 0 small (GLY ALA VAL
// CYS MET), 1 hydrophobic (ILE LEU PHE TYR TRP PRO), 2 polar (SER THR ASN
// GLN), 3 charged (ASP GLU LYS ARG HIS). A code outside 1..20 gives 0.
int tri_coarse_type(int res_type);

// Triplet class of three consecutive secondary-structure letters in chain
// order: 1 for "HHH", "HHL", "LHH"; 2 for "SSS", "SSL", "LSS"; 3 otherwise.
int triplet_ss_class(char letter1, char letter2, char letter3);

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double triplet_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                ContributionSink* sink = nullptr);

}  // namespace cg
