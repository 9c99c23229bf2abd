// Energy tables from feature counts: inverse-Boltzmann energies
// -ln(observed / expected) with one reference state per table, pseudocounts
// that pull sparse cells toward the reference and, on request, a finite-size
// reference for the pairwise distances and smoothing of sparse cells toward
// a table of coarser residue classes.
#pragma once
#include "params/energy_tables.hpp"
#include "train/derivation_options.hpp"
#include "train/feature_counts.hpp"

namespace cg {

// Fills every energy table of `tables` (not the backbone rows, the sphere
// sizes or the contact cut-offs).
void derive_energies(const FeatureCounts& counts, const DerivationOptions& options,
                     EnergyTables& tables);

// Rounds every cell to the decimals of its field in the parameter files, so
// that the tables in memory are exactly what a load of the written files
// gives back.
void round_to_file_precision(EnergyTables& tables);

}  // namespace cg
