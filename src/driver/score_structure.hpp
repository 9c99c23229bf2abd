// Scoring one structure whose residues are already in memory: the checks
// its C-alpha trace must pass, the energy and its terms, the quality
// estimates and the per-residue rows. A model or chain of a file
// (driver/score_run) and a bare C-alpha trace (driver/ca_trace) are scored
// by this one sequence and differ only in how they name and report it.
#pragma once
#include <limits>
#include <string>
#include <vector>

#include "core/structure.hpp"
#include "driver/residue_rows.hpp"
#include "driver/result_writer.hpp"
#include "energy/contributions.hpp"
#include "energy/orientation_pair.hpp"
#include "energy/quality.hpp"
#include "energy/weights.hpp"
#include "geometry/diagnostics.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Fewest residues the preparation and the terms can work on (angles need
// three consecutive C-alpha atoms).
inline constexpr int min_residues = 3;

// The reasons of too_small and too_large rows.
std::string too_small_reason(int n);
std::string too_large_reason(int limit);

// What became of one structure handed to score_structure.
struct StructureScore {
  // ok; too_small (fewer than min_residues); not_scored (its C-alpha trace
  // cannot be computed with, or the energy is not a finite number).
  RowStatus status = RowStatus::not_scored;
  std::string reason;  // why the status is not ok
  // The weighted total and the unweighted terms, set whenever the energy
  // was computed (also when it is not finite).
  double total = 0.0;
  TermEnergies terms;
  // What the preparation and the terms noticed, in the order found; empty
  // when the energy was not computed.
  Diagnostics diagnostics;
  // The quality estimates of an ok structure with a quality model; NaN
  // otherwise.
  double quality = std::numeric_limits<double>::quiet_NaN();
  double native_z = std::numeric_limits<double>::quiet_NaN();
  // The orientation-pair energy (unweighted) and total + its table's weight
  // x it, of an ok structure scored with an orientation table; 0 otherwise.
  double orientation = 0.0;
  double extended_total = 0.0;
  // The half-sphere energy (unweighted) when the table has one; NaN
  // otherwise.
  double half_sphere = std::numeric_limits<double>::quiet_NaN();
};

// What structures are scored with, loaded once and then only read: the
// terms' tables and weights and the optional models beside them. The
// scoring functions take it whole, so a model added here reaches every one
// of them without another argument through the batch.
struct ScoringSet {
  const EnergyTables& tables;
  const Weights& weights;
  // The quality estimates (quality, native_z, local_quality): none without
  // a model.
  const QualityModel* quality = nullptr;
  // The orientation-pair energy (cgscore --extended): none without a table.
  const OrientationTable* orientation = nullptr;
};

// What score_structure is asked for besides the total and the terms.
struct ScoreRequest {
  // One row per residue of an ok structure is appended here (its shares,
  // secondary structure, weighted total and, with a quality model, local
  // quality); the rows' names are left for the caller to fill in.
  std::vector<ResidueRow>* residue_rows = nullptr;
  // A chain number per residue (index 0 is residue 1) for the windows of
  // the local quality; empty: the residues form one chain.
  const std::vector<int>* chain_of_residue = nullptr;
};

// Scores residues 1..n (prepared on the way, so changed). A structure of
// fewer than min_residues, or whose C-alpha trace cannot be computed with,
// is not computed at all. `work` and `shares` are the caller's, reused from
// one structure to the next; `shares` is filled only when residue rows are
// asked for.
StructureScore score_structure(Structure& residues, const ScoringSet& set, WorkArrays& work,
                               ResidueShares& shares, const ScoreRequest& request = {});

}  // namespace cg
