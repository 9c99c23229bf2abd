// short_range_term: local C-alpha conformation energy of every inner residue, by secondary structure.
#pragma once
#include <array>
#include <ostream>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double short_range_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
               ContributionSink* sink = nullptr);

}  // namespace cg
