// hbond_ca_term: energy of the backbone hydrogen bonds of the rebuilt backbone.
#pragma once
#include <array>
#include <ostream>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Table bins of one bond: the angle bin (1..18) of the C=O..N deviation theta
// in degrees, and the distance bin (1..15) of the N-to-carbonyl-C distance d.
// Both return 0 for a value that is not a number: such a bond is not scored.
int hbond_angle_bin(double theta);
int hbond_distance_bin(double d);

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double hbond_ca_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                     ContributionSink* sink = nullptr);

}  // namespace cg
