/*
 * Scores one prepared structure, or gives the reason it cannot be scored. Too few residues, a
 * faulty C-alpha trace or a non-finite energy each return early with a reason, before the status
 * is set to ok. On success it adds whatever the ScoringSet provides: the orientation and
 * half-sphere energies with their extended total, the quality estimates, and per-residue rows
 * built from the shares that ca_energy filled.
 */
#include "driver/score_structure.hpp"

#include <cmath>

#include "energy/ca_energy.hpp"
#include "geometry/prepare.hpp"
#include "io/input_checks.hpp"

namespace cg {

std::string too_small_reason(int n) {
  // One residue takes the singular: n of 1 gives "1 residue read, at least" followed by
  // min_residues and "needed".
  return std::to_string(n) + (n == 1 ? " residue" : " residues") + " read, at least " +
         std::to_string(min_residues) + " needed";
}

std::string too_large_reason(int limit) { return "more than " + std::to_string(limit) + " residues"; }

namespace {

// The total and every term must be finite; a single NaN or infinity in any term rejects the whole
// structure.
bool all_finite(double e, const TermEnergies& t) {
  if (!std::isfinite(e)) return false;
  for (double v : t.energy)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

StructureScore score_structure(Structure& residues, const ScoringSet& set, WorkArrays& work,
                               ResidueShares& shares, const ScoreRequest& request) {
  const EnergyTables& tables = set.tables;
  const Weights& weights = set.weights;
  StructureScore score;
  const int n = residues.size();
  if (n < min_residues) {
    score.status = RowStatus::too_small;
    score.reason = too_small_reason(n);
    return score;
  }
  // An empty reason means the trace passed; any text returned becomes the reason and stops
  // scoring.
  score.reason = calpha_trace_fault(residues, min_residues);
  if (!score.reason.empty()) return score;
  std::vector<ResidueRow>* const residue_rows = request.residue_rows;
  // Shares are reset for n residues only when rows are wanted; otherwise ca_energy gets a null
  // pointer and fills none.
  if (residue_rows) shares.reset(n);
  score.total = ca_energy(residues, tables, weights, score.terms, score.diagnostics, work,
                          residue_rows ? &shares : nullptr);
  if (!all_finite(score.total, score.terms)) {
    score.reason = "energy not a finite number";
    return score;
  }
  if (set.orientation) {
    // The energy reads the side-chain pairs; the seven terms prepare them
    // unless every term that needs them is weighted zero.
    if (!prep_needs(weights).has(Prepared::side_chain_pairs)) {
      // The diagnostics of this second preparation are dropped, so the score keeps only those from
      // ca_energy.
      Diagnostics again;
      prepare_structure(residues, work, tables, {Prepared::side_chain_points, Prepared::side_chain_pairs}, again);
    }
    score.orientation = orientation_pair_energy(residues, work, *set.orientation);
    if (set.orientation->has_half_sphere)
      score.half_sphere = half_sphere_energy(residues, work, set.orientation->half_sphere);
    // half_sphere is NaN without a half-sphere block, and then not read.
    score.extended_total =
        extended_total(score.total, score.terms, weights, *set.orientation, score.orientation, score.half_sphere);
    if (!std::isfinite(score.extended_total)) {
      score.reason = "energy not a finite number";
      return score;
    }
  }
  // Set before the quality and per-residue steps, none of which changes the status afterwards.
  score.status = RowStatus::ok;
  const QualityModel* const quality = set.quality;
  if (quality) {
    score.quality = predict_quality(*quality, global_features(residues, score.terms, &work));
    score.native_z = native_z(*quality, score.total, n);
  }
  if (residue_rows) {
    std::vector<double> local;
    if (quality) {
      const std::vector<int> one_chain;
      // With no chain list, an empty vector is passed instead.
      const std::vector<int>& chain = request.chain_of_residue ? *request.chain_of_residue : one_chain;
      local = predict_local_quality(*quality, residues, shares, chain, score.quality, &work);
    }
    for (int r = 1; r <= n; ++r) {
      ResidueRow row = residue_row(shares, residues, r, weights);
      // local holds one value per residue, at index r-1 for residue r; without a quality model,
      // local_quality stays NaN.
      if (quality) row.local_quality = local[static_cast<std::size_t>(r) - 1];
      residue_rows->push_back(std::move(row));
    }
  }
  return score;
}

}  // namespace cg
