// Decoy discrimination: the energies of natives and their decoys split by
// table family, the figures that say how well a parameter set ranks natives
// first, and the fit of one scale factor per family that ranks them best.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "energy/weights.hpp"
#include "params/energy_tables.hpp"
#include "train/chain.hpp"
#include "train/decoys.hpp"
#include "train/energy_derivation.hpp"

namespace cg {

// Each term's energy times its weight, by term.
PerTerm weighted_terms(const TermEnergies& terms, const Weights& weights);

// The weighted terms of one trace (residue types and C-alphas).
PerTerm family_energies(const std::vector<int>& type, const std::vector<Vec3>& ca,
                               const EnergyTables& tables, const Weights& weights);

struct DecoySetScores {
  PerTerm native{};
  std::vector<PerTerm> decoy;
  std::vector<DecoyKind> kind;
  std::vector<double> rmsd;
  std::vector<double> tm;
};

// The energies one scorer gives a trace (residue types and C-alphas).
using TraceScorer = std::function<PerTerm(const std::vector<int>& type, const std::vector<Vec3>& ca)>;

// Decoys of every chain of `natives` of 6 residues or more (threading
// windows drawn from `pool`), seeded from `seed` and the chain's position,
// each native and decoy scored by `energies`. Any scorer sees the same
// natives and decoys.
std::vector<DecoySetScores> score_decoy_sets(const std::vector<Chain>& natives, const std::vector<Chain>& pool,
                                             const DecoyOptions& options, std::uint64_t seed,
                                             const TraceScorer& energies, std::ostream& progress);

// The same, scored by the weighted energy of each term with `tables`.
std::vector<DecoySetScores> score_decoy_sets(const std::vector<Chain>& natives, const std::vector<Chain>& pool,
                                             const EnergyTables& tables, const DecoyOptions& options,
                                             std::uint64_t seed, std::ostream& progress);

struct KindFigures {
  long natives = 0;     // natives with at least two decoys of the kind
  double first = 0.0;   // fraction ranked below every decoy
  // Mean Z-score (mean decoy energy - native energy) / decoy SD: positive
  // when the native lies below its decoys.
  double z = 0.0;
  double rho = 0.0;     // mean Spearman correlation of energy with RMSD (native at 0)
  bool has_rho = false;
  // Mean Spearman correlation of energy with TM-score over the decoys alone
  // (negative is good), and mean model-selection loss: TM-score of the best
  // decoy minus that of the lowest-energy decoy (native excluded).
  double rho_tm = 0.0;
  double loss = 0.0;
  bool has_tm = false;
};
using KindTable = std::array<KindFigures, n_decoy_kinds>;

// Figures per decoy kind for the energy sum over families weighted by
// `family_factor` (all ones: the total; a unit vector: one family alone).
KindTable discrimination(const std::vector<DecoySetScores>& sets, const PerTerm& family_factor);

// Scale factors (from a fixed grid) that maximise the fraction of natives
// ranked first summed over the threading, perturbed and shuffled decoys,
// plus half the perturbed RMSD correlation, plus a fiftieth of the summed
// mean Z-scores. Coordinate search from all ones.
PerTerm fit_family_scales(const std::vector<DecoySetScores>& sets, std::ostream& progress);

}  // namespace cg
