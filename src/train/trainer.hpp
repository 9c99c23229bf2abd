// The trainer: derives a complete parameter set from real chains (backbone
// rows, side-chain geometry, then every energy table counted through the
// scoring path on backbones rebuilt with the new rows) and records how it
// was made.
#pragma once
#include <ostream>
#include <map>
#include <string>
#include <vector>

#include "params/energy_tables.hpp"
#include "train/backbone_stats.hpp"
#include "train/energy_derivation.hpp"
#include "train/decoys.hpp"
#include "train/feature_counts.hpp"
#include "train/refinement.hpp"
#include "train/relaxed_decoys.hpp"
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
  // When positive: the energy tables are refined on decoys of this many
  // training chains (taken evenly over the list); the penalty weight is the
  // one of `refine_lambdas` whose fit on the chains outside a held-out part
  // of the families (a fifth, by a fixed hash of the family name) ranks the
  // held-out chains' decoys best; the final fit uses every chosen chain.
  int refine_chains = 0;
  RefineOptions refine;
  std::vector<double> refine_lambdas{1e-5, 1e-4, 1e-3};
  // Candidate shares of the native pairs in the fitted loss, tried with
  // every penalty weight. The held-out loss that chooses among all
  // candidates is always the one of `refine` (its native_share), so the
  // candidates are compared on one measure.
  std::vector<double> refine_native_shares{0.7};
  DecoyOptions refine_decoys = [] {
    DecoyOptions d;
    d.threadings = 4;
    d.perturb_targets = {0.5, 1.0, 2.0};
    d.per_target = 1;
    d.shuffles = 2;
    d.templates = 4;
    d.near_natives = 8;
    return d;
  }();
  // Family of every training name (same order; empty: each chain its own).
  std::vector<std::string> families;
  // Relaxed decoys by chain (file name without .pdb). A training chain that
  // has them becomes a refinement native whatever `refine_chains` picks;
  // its relaxed decoys join its generator decoys, and its relaxed native
  // ranks against the same decoys as a second native.
  std::map<std::string, std::vector<RelaxedStructure>> relaxed;
  // When not empty: the refinement's natives are these chains (file names)
  // instead of `refine_chains` taken evenly over the list.
  std::vector<std::string> refine_only;
};

struct TrainSummary {
  int chains = 0;
  std::vector<std::string> refused;  // files the reader refused, left out
  long residues = 0;
  long units_used = 0, units_skipped = 0;
  BackboneFill backbone_fill;
  int fullatom_chains = 0;
  FeatureCounts counts;
  PerTerm scale = per_term(1.0);  // the factors in force, by term
  int fit_natives = 0;  // training chains whose decoys fitted them (0: not fitted)
  // Refinement (refine_sets 0: not refined).
  int refine_sets = 0, refine_held_out = 0;
  long refine_decoys = 0;
  int relaxed_natives = 0;  // natives with relaxed decoys among the sets
  long relaxed_decoys = 0;
  // Per candidate (native share, penalty weight), shares outer.
  std::vector<double> refine_held_out_loss;
  double refine_lambda = 0.0, refine_native_share = 0.0;
  double refine_loss_before = 0.0, refine_loss_after = 0.0;  // all sets, ranking loss only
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
