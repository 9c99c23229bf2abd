// pairwise_term: orientation-dependent contact energy between side-chain centres.
#pragma once
#include <array>
#include <ostream>
#include <vector>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Distance bins: 1 below 2.0 A, 0.5 A wide from 2.0 to 8.0 (bins 2..13),
// 1 A wide from 8.0 to 15.0 (bins 14..20). Each boundary belongs to the bin
// above it. Returns 0 for a pair that is not scored: 15.0 A or more, or a
// distance that is not a number (every comparison below is then false).
inline int pairwise_distance_bin(double d) {
  if (d < 2.0) return 1;
  if (d < 8.0) return 2 + static_cast<int>((d - 2.0) / 0.5);
  if (d < 15.0) return 14 + static_cast<int>(d - 8.0);
  return 0;
}

// One table cell the term reads: (oriented type, partner type, distance
// bin) seen from one residue of the pair i < j. Each pair reads two cells,
// first from i's side, then from j's.
struct PairwiseCell {
  int i, j;
  int oriented, partner, bin;
};

// Hands every cell the term reads for residues(1..n) to visit(const
// PairwiseCell&), in the order the term sums them.
template <class Visit>
void visit_pairwise_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  const int n = residues.size();
  // Type codes side by side (index i for residue i), so that the inner loop
  // does not stride through whole residue records.
  std::vector<int>& types = work.term_buffers.types;
  types.resize(static_cast<std::size_t>(n > 0 ? n + 1 : 1));
  for (int i = 1; i <= n; ++i) types[i] = residues(i).type;
  // The loops read through plain pointers, which the compiler keeps in
  // registers across the visits (a vector held by reference it reloads).
  const int* const type = types.data();
  const Vec3* const dir = n > 0 ? &work.sc_dir(1) : nullptr;  // dir[i - 1] for residue i
  const auto is_type_code = [](int t) { return t >= 1 && t <= n_residue_types; };

  for (int i = 1; i <= n - 2; ++i) {
    const int t_i = type[i];
    // A type code outside the tables cannot be scored; the reader never
    // produces one.
    if (!is_type_code(t_i)) continue;
    const Vec3& dir_i = dir[i - 1];
    // Partners beyond the prepared reach (at least 15 A) are in no bin.
    // They come in increasing index: past n - 1 the rest of the row is too.
    for (const auto& partner : work.sc_partners(i)) {
      const int j = partner.col;
      if (j <= i) continue;
      if (j > n - 1) break;
      const int k = pairwise_distance_bin(partner.value.dist);
      if (k == 0) continue;
      const int t_j = type[j];
      if (!is_type_code(t_j)) continue;
      const Vec3& u = partner.value.unit;
      const Vec3& dir_j = dir[j - 1];

      // Oriented type 2t-1 when the side chain faces the partner, 2t when it
      // faces away; glycine has no direction of its own and is always 1.
      // The one vector u runs from i to j, so the sense of the test flips for
      // j. A dot product of exactly 0 (or not a number) is "away" for i and
      // "facing" for j.
      int o_i = 1;
      if (t_i != type_gly) {
        const double dot = dir_i[0] * u[0] + dir_i[1] * u[1] + dir_i[2] * u[2];
        o_i = dot > 0.0 ? 2 * t_i - 1 : 2 * t_i;
      }
      int o_j = 1;
      if (t_j != type_gly) {
        const double dot = dir_j[0] * u[0] + dir_j[1] * u[1] + dir_j[2] * u[2];
        o_j = dot > 0.0 ? 2 * t_j : 2 * t_j - 1;
      }
      visit(PairwiseCell{i, j, o_i, t_j, k});
      visit(PairwiseCell{i, j, o_j, t_i, k});
    }
  }
}

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double pairwise_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                     ContributionSink* sink = nullptr);

}  // namespace cg
