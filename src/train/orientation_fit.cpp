/*
 * Builds the orientation-pair table, and optionally its half-sphere block, from counts gathered
 * over training chains, then scores traces and decoy sets with the seven-term total beside the new
 * energy. count_orientation_cells is called per chain into one OrientationCounts, and
 * orientation_table_from_counts turns the summed counts into clamped log-ratio energies.
 * extended_energy scores one trace with a given table, and score_extended_decoy_sets passes it to
 * score_decoy_sets for natives and decoys.
 */
#include "train/orientation_fit.hpp"

#include <algorithm>
#include <cmath>

#include "energy/ca_energy.hpp"
#include "geometry/prepare.hpp"
#include "train/break_mask.hpp"

namespace cg {

namespace {

// Cells of one type pair: every distance bin times every orientation cell, laid out bin-major as k
// * orientation_cells + c.
constexpr std::size_t cells_per_pair =
    static_cast<std::size_t>(orientation_distance_bins) * static_cast<std::size_t>(orientation_cells);

}  // namespace

void count_orientation_cells(const Chain& chain, const EnergyTables& tables, OrientationCounts& counts,
                             bool shared_cells, bool half_sphere) {
  // Traces of fewer than 3 residues add nothing, not even to pairs.
  if (chain.size() < 3) return;
  Structure residues = trace_residues(chain.type, chain.ca);
  WorkArrays work;
  work.allocate(residues.size());
  Diagnostics ignored;
  // Only the side-chain points and pairs are prepared, with the same tables the scorer is given.
  prepare_structure(residues, work, tables, {Prepared::side_chain_points, Prepared::side_chain_pairs}, ignored);
  // As for the other tables, a pair counts only when the C-alpha windows
  // i-2 .. i+2 that place both side-chain points hold no break.
  const BreakMask breaks = make_break_mask(chain.ca);
  // Each pair is counted from both ends (type i, type j, cell) and (type j,
  // type i, cell seen from j), whole or by its shares.
  const auto add = [&](const OrientationPairGeometry& g, int bin, int cell, double share) {
    // The reverse entry uses the swapped cell, so cells(a, b, k, c) and cells(b, a, k, swapped c)
    // grow by the same share and the totals stay symmetric.
    counts.cells[OrientationTable::index(g.type_i, g.type_j, bin, cell)] += share;
    counts.cells[OrientationTable::index(g.type_j, g.type_i, bin, orientation_swapped_cell(cell))] += share;
  };
  visit_orientation_pairs(residues, work, [&](const OrientationPairGeometry& g) {
    if (!breaks.clean(g.i - 2, g.i + 2) || !breaks.clean(g.j - 2, g.j + 2)) return;
    // pairs counts each accepted pair once, however many shares it is split into.
    ++counts.pairs;
    if (shared_cells)
      for_each_orientation_share(g, [&](int bin, int cell, double share) { add(g, bin, cell, share); });
    else
      add(g, g.bin, orientation_cell(g), 1.0);
  });
  if (!half_sphere) return;
  std::vector<double> up, down;
  half_sphere_counts(residues, work, up, down);
  // up and down are indexed from 0, so residue i reads entry i-1; the end residues 1 and n are not
  // counted.
  for (int i = 2; i <= residues.size() - 1; ++i) {
    const int t = residues(i).type;
    // Types outside 1..n_residue_types have no row in the table and are skipped.
    if (t < 1 || t > n_residue_types || !breaks.clean(i - 1, i + 1)) continue;
    ++counts.half_sphere_residues;
    for_each_half_sphere_share(up[static_cast<std::size_t>(i - 1)], down[static_cast<std::size_t>(i - 1)],
                               [&](int u, int d, double share) {
                                 counts.half_sphere[HalfSphereTable::index(t, u, d)] += share;
                               });
  }
}

namespace {

HalfSphereTable half_sphere_table_from_counts(const std::vector<double>& counts, const OrientationFitOptions& options) {
  HalfSphereTable table;
  table.weight = options.half_sphere_weight;
  constexpr std::size_t cells = static_cast<std::size_t>(half_sphere_bins) * half_sphere_bins;
  // The counts of type t are cells consecutive values from index(t, 0, 0).
  const auto row = [&](int t) { return counts.data() + HalfSphereTable::index(t, 0, 0); };
  std::vector<double> by_cell(cells, 0.0);
  double all = 0.0;
  for (int t = 1; t <= n_residue_types; ++t)
    for (std::size_t c = 0; c < cells; ++c) {
      by_cell[c] += row(t)[c];
      all += row(t)[c];
    }
  const double k = options.half_sphere_pseudocount;
  for (int t = 1; t <= n_residue_types; ++t) {
    double type_all = 0.0;
    for (std::size_t c = 0; c < cells; ++c) type_all += row(t)[c];
    for (std::size_t c = 0; c < cells; ++c) {
      const double p = all > 0.0 ? by_cell[c] / all : 0.0;
      if (!(p > 0.0)) continue;  // no residue of any type here: energy 0
      const double e = -std::log((row(t)[c] + k * p) / (type_all + k) / p);
      table.values[HalfSphereTable::index(t, 0, 0) + c] = std::clamp(e, -options.cap, options.cap);
    }
  }
  return table;
}

}  // namespace

OrientationTable orientation_table_from_counts(const OrientationCounts& counts, const OrientationFitOptions& options) {
  OrientationTable table;
  table.weight = options.weight;
  table.shared_cells = options.shared_cells;
  table.has_term_factors = options.has_term_factors;
  table.term_factors = options.term_factors;
  const int nt = n_residue_types;
  // Counts are whole numbers, or with shared cells multiples of
  // orientation_share_quantum, far below 2^53 quanta, so every sum below is
  // exact whatever its order: the symmetry of the counts carries over exactly.
  std::vector<double> by_bin_cell(cells_per_pair, 0.0);  // over all type pairs
  // First pass: by_bin_cell holds each (bin, cell) total over all type pairs, and from it come
  // by_bin and all, the denominators of both references.
  for (int a = 1; a <= nt; ++a)
    for (int b = 1; b <= nt; ++b)
      for (int k = 0; k < orientation_distance_bins; ++k)
        for (int c = 0; c < orientation_cells; ++c)
          by_bin_cell[static_cast<std::size_t>(k * orientation_cells + c)] += counts.cells[OrientationTable::index(a, b, k, c)];
  std::vector<double> by_bin(static_cast<std::size_t>(orientation_distance_bins), 0.0);
  double all = 0.0;
  for (int k = 0; k < orientation_distance_bins; ++k)
    for (int c = 0; c < orientation_cells; ++c) {
      by_bin[static_cast<std::size_t>(k)] += by_bin_cell[static_cast<std::size_t>(k * orientation_cells + c)];
      all += by_bin_cell[static_cast<std::size_t>(k * orientation_cells + c)];
    }
  for (int a = 1; a <= nt; ++a)
    for (int b = 1; b <= nt; ++b) {
      double pair_all = 0.0;
      std::vector<double> pair_bin(static_cast<std::size_t>(orientation_distance_bins), 0.0);
      for (int k = 0; k < orientation_distance_bins; ++k)
        for (int c = 0; c < orientation_cells; ++c) {
          pair_bin[static_cast<std::size_t>(k)] += counts.cells[OrientationTable::index(a, b, k, c)];
          pair_all += counts.cells[OrientationTable::index(a, b, k, c)];
        }
      for (int k = 0; k < orientation_distance_bins; ++k)
        for (int c = 0; c < orientation_cells; ++c) {
          const double share = by_bin_cell[static_cast<std::size_t>(k * orientation_cells + c)];
          double expected = 0.0;
          if (options.reference == OrientationReference::orientation) {
            const double bin_all = by_bin[static_cast<std::size_t>(k)];
            // share / bin_all is P(cell | bin), so expected is this pair's count in bin k, spread
            // the way all pairs at that distance are. An empty bin holds only zero counts, so its
            // cells get -ln(pseudocount / pseudocount) = 0.
            expected = bin_all > 0.0 ? pair_bin[static_cast<std::size_t>(k)] * share / bin_all : 0.0;
          } else {
            // pair_all * share / all spreads the pair's total count over the pooled (bin, cell)
            // shares.
            expected = all > 0.0 ? pair_all * share / all : 0.0;
          }
          const double observed = counts.cells[OrientationTable::index(a, b, k, c)];
          // With pseudocount 20, observed 10 and expected 40 give -ln(30 / 60) = 0.69. A cell
          // where both are 0 gets 0, so sparse cells lean toward no energy.
          const double e = -std::log((observed + options.pseudocount) / (expected + options.pseudocount));
          table.at(a, b, k, c) = std::clamp(e, -options.cap, options.cap);
        }
    }
  // The block is filled only on request. Counts gathered without half_sphere leave every P(c) at
  // zero and the block at its initial values.
  if (options.half_sphere) {
    table.has_half_sphere = true;
    table.half_sphere = half_sphere_table_from_counts(counts.half_sphere, options);
  }
  return table;
}

ExtendedEnergy extended_energy(const std::vector<int>& type, const std::vector<Vec3>& ca, const EnergyTables& tables,
                               const OrientationTable& orientation) {
  Structure residues = trace_residues(type, ca);
  WorkArrays work;
  TermEnergies terms;
  Diagnostics ignored;
  const Weights weights{};
  ExtendedEnergy e;
  // Default weights. ca_energy runs first on the same residues and work, which the orientation and
  // half-sphere energies then take.
  e.total = ca_energy(residues, tables, weights, terms, ignored, work);
  e.weighted_terms = weighted_terms(terms, weights);
  // Traces of fewer than 3 residues keep orientation and half_sphere at 0.
  if (residues.size() >= 3) {
    e.orientation = orientation_pair_energy(residues, work, orientation);
    if (orientation.has_half_sphere) e.half_sphere = half_sphere_energy(residues, work, orientation.half_sphere);
  }
  e.extended_total = extended_total(e.total, terms, weights, orientation, e.orientation, e.half_sphere);
  return e;
}

std::vector<DecoySetScores> score_extended_decoy_sets(const std::vector<Chain>& natives,
                                                      const std::vector<Chain>& pool, const EnergyTables& tables,
                                                      const OrientationTable& orientation,
                                                      const DecoyOptions& options, std::uint64_t seed,
                                                      std::ostream& progress) {
  const auto slots = [](const ExtendedEnergy& e) {
    PerTerm p{};
    p[0] = e.total;
    p[1] = e.orientation;
    p[2] = e.extended_total;
    return p;
  };
  // options and seed go to score_decoy_sets unchanged, and the lambda is the scorer it is given
  // for the traces.
  return score_decoy_sets(
      natives, pool, options, seed,
      [&](const std::vector<int>& type, const std::vector<Vec3>& ca) {
        return slots(extended_energy(type, ca, tables, orientation));
      },
      progress);
}

}  // namespace cg
