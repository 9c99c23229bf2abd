// packing_term: packing of helices and strands, with its six sub-totals packing_parts(1..6).
#pragma once
#include <array>
#include <ostream>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Returns the unweighted total of the term for residues(1..n) and its six
// sub-totals in `packing_parts` (packing_parts[0] is packing_parts(1)): helix self packing, helix-helix
// contacts, strand self packing, helix-strand contacts, ladder pairs, and
// strand-strand contacts off the ladders. Each table cell added is also
// handed to `sink`, with the two residues of its pair, when one is given.
double packing_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                    std::array<double, 6>& packing_parts, ContributionSink* sink = nullptr);

}  // namespace cg
