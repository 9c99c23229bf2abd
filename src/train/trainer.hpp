// The trainer: derives a complete parameter set from real chains (backbone
// rows, side-chain geometry, then every energy table counted through the
// scoring path on backbones rebuilt with the new rows) and records how it
// was made.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "params/energy_tables.hpp"
#include "train/backbone_stats.hpp"
#include "train/energy_derivation.hpp"
#include "train/feature_counts.hpp"
#include "train/side_chain_geometry.hpp"

namespace cg {

struct TrainOptions {
  RowStatistic backbone_statistic = RowStatistic::median;
  DerivationOptions derivation;
  // Full-atom chains for the side-chain geometry.
  std::vector<std::string> fullatom;
  // When positive: one scale factor per table family is fitted on decoys of
  // this many training chains (taken evenly from every fifth chain, which is
  // held out of the tables used during the fit); the factors multiply
  // derivation.scale in the final tables, counted on all chains.
  int fit_scale_chains = 0;
};

struct TrainSummary {
  int chains = 0;
  long residues = 0;
  long units_used = 0, units_skipped = 0;
  BackboneFill backbone_fill;
  int fullatom_chains = 0;
  FeatureCounts counts;
  std::array<double, n_families> scale{1, 1, 1, 1, 1, 1, 1};  // the factors in force
  int fit_natives = 0;  // training chains whose decoys fitted them (0: not fitted)
};

// Reads every chain of `names` and returns the tables, rounded to the
// precision of the parameter files. Progress goes to `progress`. Throws
// InputError when a file cannot be read or the set is empty.
EnergyTables train_tables(const std::vector<std::string>& names, const TrainOptions& options,
                          std::ostream& progress, TrainSummary& summary);

// The provenance record written beside the tables.
struct Provenance {
  std::string command_line;
  std::string split;  // how the training part was chosen
  std::vector<std::string> training_names;
  std::vector<std::string> fullatom_names;
};
void write_provenance(const std::string& path, const Provenance& p, const TrainOptions& options,
                      const TrainSummary& summary);

// Name of the provenance file inside a parameter directory.
inline constexpr const char* provenance_file_name = "PROVENANCE";

}  // namespace cg
