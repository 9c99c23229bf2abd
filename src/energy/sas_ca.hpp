// sas_ca_term: side-chain solvent exposure energy.
#pragma once
#include <array>
#include <ostream>

#include "core/residue.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Returns the unweighted total of the term for residues(1..n).
double sas_ca_term(int n, const ResidueArray& residues, const WorkArrays& work, const EnergyTables& tables, std::ostream& messages);

}  // namespace cg
