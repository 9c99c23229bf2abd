// The fit of the orientation-pair table (energy/orientation_pair.hpp) on
// training chains, and the scoring of natives and decoys with the seven-term
// total and that energy side by side.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "energy/orientation_pair.hpp"
#include "params/energy_tables.hpp"
#include "train/chain.hpp"
#include "train/decoys.hpp"
#include "train/discrimination.hpp"

namespace cg {

// Counts of the visited cells over chains, by (type a, type b, bin, cell)
// as OrientationTable indexes them. Every pair is counted from both ends
// (a, b, cell and b, a, swapped cell), so the counts are symmetric.
struct OrientationCounts {
  std::vector<double> cells = std::vector<double>(orientation_table_values, 0.0);
  long pairs = 0;
  // The half-sphere cells (type, up bin, down bin, as HalfSphereTable
  // indexes them) by their shares, when counted.
  std::vector<double> half_sphere = std::vector<double>(half_sphere_table_values, 0.0);
  long half_sphere_residues = 0;
};

// How the expected count of a cell is made.
enum class OrientationReference {
  // N(a, b, bin) x P(cell | bin): the pair's types and distance are taken
  // as found, the energy says only how their orientation differs from that
  // of all pairs at that distance (the pairwise term holds the distances).
  orientation,
  // N(a, b) x P(bin, cell): the distance of the types' pairs is scored too.
  pooled,
};

struct OrientationFitOptions {
  double pseudocount = 20.0;  // added to observed and expected counts of every cell
  double cap = 3.0;           // energies clamped to +-cap
  double weight = 0.0;        // recorded in the table: the factor in extended_total
  // Recorded in the table when given: the factors of the seven weighted
  // terms in extended_total, by term.
  bool has_term_factors = false;
  PerTerm term_factors = per_term(1.0);
  OrientationReference reference = OrientationReference::orientation;
  bool shared_cells = false;  // recorded in the table: pairs shared between neighbouring cells
  // The half-sphere block (energy/half_sphere.hpp) is counted and written
  // too, with this weight in extended_total and this pseudocount.
  bool half_sphere = false;
  double half_sphere_weight = 0.0;
  double half_sphere_pseudocount = 5.0;
};

// Adds the cells of one chain's C-alpha trace, prepared as the scorer
// prepares it with `tables`; pairs whose residues' C-alpha windows i-2 ..
// i+2 hold a chain break are left out.
// With shared_cells, each pair adds its shares (visit_orientation_shares).
// With half_sphere, every residue 2..n-1 whose C-alpha window i-1 .. i+1
// holds no break adds the shares of its half-sphere counts.
void count_orientation_cells(const Chain& chain, const EnergyTables& tables, OrientationCounts& counts,
                             bool shared_cells = false, bool half_sphere = false);

// Energies -ln((observed + pseudocount) / (expected + pseudocount)), clamped.
// Exactly symmetric when the counts are. With options.half_sphere, the
// half-sphere block too: for type t and cell c,
// -ln(((N(t, c) + k P(c)) / (N(t) + k)) / P(c)), P(c) the share of cell c
// over all types and k the half-sphere pseudocount, clamped alike (0 where
// no residue of any type falls).
OrientationTable orientation_table_from_counts(const OrientationCounts& counts, const OrientationFitOptions& options);

// Decoy sets scored for the extended energy: the per-term slot 0 of every
// energy holds the seven-term weighted total, slot 1 the unweighted
// orientation energy and slot 2 the table's extended_total (the other slots
// 0), so that discrimination() with factors {1, w, 0, ...} gives the
// figures of total + w x orientation and {0, 0, 1, 0, ...} those of
// extended_total.
std::vector<DecoySetScores> score_extended_decoy_sets(const std::vector<Chain>& natives,
                                                      const std::vector<Chain>& pool, const EnergyTables& tables,
                                                      const OrientationTable& orientation,
                                                      const DecoyOptions& options, std::uint64_t seed,
                                                      std::ostream& progress);

// Seven-term total, its weighted terms, orientation energy, half-sphere
// energy and extended_total of one trace.
struct ExtendedEnergy {
  double total = 0.0;
  PerTerm weighted_terms{};  // weighted_terms() of the seven
  double orientation = 0.0;
  double half_sphere = 0.0;  // 0 when the table has no half-sphere block
  double extended_total = 0.0;
};
ExtendedEnergy extended_energy(const std::vector<int>& type, const std::vector<Vec3>& ca, const EnergyTables& tables,
                               const OrientationTable& orientation);

}  // namespace cg
