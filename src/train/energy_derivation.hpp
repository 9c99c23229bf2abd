// Energy tables from feature counts: inverse-Boltzmann energies
// -ln(observed / expected) with one reference state per table and
// pseudocounts that pull sparse cells toward the reference.
#pragma once
#include <array>
#include <string>

#include "params/energy_tables.hpp"
#include "train/feature_counts.hpp"

namespace cg {

// The table families whose overall scale the trainer may set.
enum class Family { pairwise, sas, hbond, short_range, three_body, triplet, packing };
inline constexpr int n_families = 7;
std::string family_name(Family f);

struct DerivationOptions {
  // Added to observed and expected counts of every cell of a count-ratio
  // table: a cell needs several counts before it moves far from zero.
  double cell_pseudocount = 5.0;
  // Weight, in counts, of the prior distribution that a sparse conditional
  // distribution (short range, hydrogen-bond angles) is mixed with.
  double prior_weight = 50.0;
  // Energies are clamped to +-cap (kT): far inside every field width of
  // the parameter files, and no cell can dominate a total.
  double cap = 8.0;
  std::array<double, n_families> scale{1, 1, 1, 1, 1, 1, 1};
};

// Fills every energy table of `tables` (not the backbone rows, the sphere
// sizes or the contact cut-offs).
void derive_energies(const FeatureCounts& counts, const DerivationOptions& options,
                     EnergyTables& tables);

// Rounds every cell to the decimals of its field in the parameter files, so
// that the tables in memory are exactly what a load of the written files
// gives back.
void round_to_file_precision(EnergyTables& tables);

}  // namespace cg
