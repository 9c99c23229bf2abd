// prepare_structure: turns a freshly read structure into the work arrays that
// the energy terms share, computing only the arrays it is asked for (the
// terms to be run say which, energy/terms.hpp).
#pragma once
#include "core/structure.hpp"
#include "geometry/diagnostics.hpp"
#include "geometry/prep_needs.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// pi to double precision, used to turn C-alpha angles and dihedrals into
// degrees (the hydrogen-bond angle test uses a single-precision pi instead).
inline constexpr double pi_double = 3.141592653589793;

// Marks every atom slot of residues 1..n except CA missing (all three
// coordinates 9999.0).
void reset_non_ca_atoms(Structure& residues);

// work.ca_angle(1..n): bond angle CA(i-1)-CA(i)-CA(i+1) in degrees, 0.0 at
// both ends; work.ca_dihedral(1..n): dihedral CA(i-1)..CA(i+2) in degrees,
// 0.0 at 1, n-1 and n (the backbone rebuild later copies neighbours there).
void ca_angles_and_dihedrals(const Structure& residues, WorkArrays& work);

// The reach within which the preparation holds every side-chain pair: the
// fixed 15 A of the pairwise bins, or the widest packing contact cut-off of
// the tables when that is wider (infinite when one is not a finite number).
double side_chain_reach(const EnergyTables& tables);

// Fills the arrays every structure gets and those in `needs`. `work` must be
// allocated for n residues. Needs n >= 3; a shorter chain gets only the reset
// and zero angles and dihedrals. The backbone rebuild's chain breaks are
// appended to `diagnostics`.
void prepare_structure(Structure& residues, WorkArrays& work, const EnergyTables& tables,
                       PrepNeeds needs, Diagnostics& diagnostics);

}  // namespace cg
