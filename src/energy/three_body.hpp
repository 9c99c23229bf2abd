// three_body_term: energy of mutually close residue triples.
#pragma once
#include <array>
#include <ostream>
#include <utility>
#include <vector>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Side-chain centres at most this far apart (angstrom) count as close.
inline constexpr double three_body_close_cutoff = 7.5;

// One table cell the term reads: the triple i < j < k and its type codes in
// ascending order (the table holds each unordered triple of types once).
struct ThreeBodyCell {
  int i, j, k;
  int a, b, c;
};

// Hands every cell the term reads for residues(1..n) to visit(const
// ThreeBodyCell&), in the order the term sums them.
template <class Visit>
void visit_three_body_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  const int n = residues.size();
  // The close partners k of each residue r (r + 2 <= k <= n - 1), in
  // ascending order: close[first[r] .. first[r + 1]). A triple needs j and
  // k close to i and k close to j, so the loops walk these lists only, in
  // the same order as a scan over every j and k. "Close" is "not farther
  // than the cut-off": a distance that is not a number counts as close.
  // Partners beyond the prepared reach (at least 15 A) are not close.
  std::vector<int>& close = work.term_buffers.close;
  std::vector<int>& first = work.term_buffers.close_first;
  std::vector<int>& type = work.term_buffers.types;  // index i for residue i
  type.resize(static_cast<std::size_t>(n > 0 ? n + 1 : 1));
  for (int i = 1; i <= n; ++i) type[i] = residues(i).type;
  // Residues 1..n-3 are the first or second of a triple.
  const int listed = n - 3;
  if (listed < 1) return;
  close.clear();
  first.resize(static_cast<std::size_t>(listed) + 2);
  for (int r = 1; r <= listed; ++r) {
    first[r] = static_cast<int>(close.size());
    for (const auto& partner : work.sc_partners(r)) {
      const int k = partner.col;
      if (k > n - 1) break;
      if (k >= r + 2 && !(partner.value.dist > three_body_close_cutoff)) close.push_back(k);
    }
  }
  first[listed + 1] = static_cast<int>(close.size());

  for (int i = 1; i <= n - 5; ++i) {
    const int t_i = type[i];
    const int* const close_i = close.data() + first[i];
    const std::size_t m = static_cast<std::size_t>(first[i + 1] - first[i]);
    for (std::size_t jj = 0; jj < m; ++jj) {
      const int j = close_i[jj];
      if (j > n - 3) break;
      const int t_j = type[j];
      // The close partners of j, read along with the ascending k.
      const int* at = close.data() + first[j];
      const int* const end_j = close.data() + first[j + 1];
      for (std::size_t kk = jj + 1; kk < m; ++kk) {
        const int k = close_i[kk];
        if (k < j + 2) continue;
        while (at != end_j && *at < k) ++at;
        if (at == end_j) break;
        if (*at != k) continue;
        int a = t_i, b = t_j, c = type[k];
        if (a > b) std::swap(a, b);
        if (b > c) std::swap(b, c);
        if (a > b) std::swap(a, b);
        if (a < 1 || c > n_residue_types) continue;  // not a type code: nothing to read
        visit(ThreeBodyCell{i, j, k, a, b, c});
      }
    }
  }
}

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double three_body_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                       ContributionSink* sink = nullptr);

}  // namespace cg
