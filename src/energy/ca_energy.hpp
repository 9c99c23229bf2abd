// ca_energy: the energy of one structure from its C-alpha trace, the weighted
// sum of the seven terms.
#pragma once
#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "energy/terms.hpp"
#include "energy/weights.hpp"
#include "geometry/diagnostics.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// The weighted total of the term energies, summed left to right in the order
// of term_list (the last digits of the total depend on this order).
double weighted_total(const TermEnergies& terms, const Weights& weights);

// Prepares residues 1..n (rebuilds backbone, assigns secondary structure),
// runs every term whose weight is non-zero and returns the weighted total.
// The unweighted term totals are left in `terms`; what the preparation and
// the terms notice is appended to `diagnostics`, in the order found.
// A chain of fewer than 3 residues is not prepared and scores 0.
double ca_energy(Structure& residues, const EnergyTables& tables, const Weights& weights,
                 TermEnergies& terms, Diagnostics& diagnostics);

// The same with caller-owned work arrays, reused from one structure to the
// next (a batch then allocates only for its largest structure). Results do
// not depend on what the arrays held before. With a sink, every contribution
// of every term run is also handed to it (the totals are the same).
double ca_energy(Structure& residues, const EnergyTables& tables, const Weights& weights,
                 TermEnergies& terms, Diagnostics& diagnostics, WorkArrays& work,
                 ContributionSink* sink = nullptr);

}  // namespace cg
