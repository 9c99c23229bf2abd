// three_body_term: energy of mutually close residue triples.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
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
  first.resize(static_cast<std::size_t>(listed) + 2);
  // Room for every partner of the listed residues. Which partners are close
  // follows no pattern a processor could predict, so each is written and
  // kept or not without a branch.
  std::size_t room = 0;
  for (int r = 1; r <= listed; ++r) room += work.sc_partners(r).size();
  close.resize(room);
  int* const listed_close = close.data();
  int count = 0;
  for (int r = 1; r <= listed; ++r) {
    first[r] = count;
    for (const auto& partner : work.sc_partners(r)) {
      const int k = partner.col;
      if (k > n - 1) break;
      listed_close[count] = k;
      count += static_cast<int>((k >= r + 2) & !(partner.value.dist > three_body_close_cutoff));
    }
  }
  first[listed + 1] = count;

  // A triple (i, j, k) is a j close to i and a k close to both. For each i
  // its close partners are marked with i; the k of a j are then those of
  // j's list that carry the mark, taken in ascending order (the order of a
  // scan over every j and k) and kept without a branch per partner.
  std::vector<int>& mark = work.term_buffers.close_mark;
  std::vector<int>& kept = work.term_buffers.close_kept;
  mark.assign(static_cast<std::size_t>(n) + 1, 0);
  kept.resize(static_cast<std::size_t>(n) + 1);
  int* const marked_by = mark.data();
  int* const third = kept.data();
  for (int i = 1; i <= n - 5; ++i) {
    const int t_i = type[i];
    const int* const close_i = listed_close + first[i];
    const int m = first[i + 1] - first[i];
    for (int jj = 0; jj < m; ++jj) marked_by[close_i[jj]] = i;
    for (int jj = 0; jj < m; ++jj) {
      const int j = close_i[jj];
      if (j > n - 3) break;
      const int t_j = type[j];
      // The close partners of j all lie beyond j + 1.
      int thirds = 0;
      for (const int* at = listed_close + first[j]; at != listed_close + first[j + 1]; ++at) {
        third[thirds] = *at;
        thirds += static_cast<int>(marked_by[*at] == i);
      }
      for (int kk = 0; kk < thirds; ++kk) {
        const int k = third[kk];
        // The three type codes in ascending order.
        const int low = std::min(t_i, t_j), high = std::max(t_i, t_j), t_k = type[k];
        const int middle = std::min(high, t_k), c = std::max(high, t_k);
        const int a = std::min(low, middle), b = std::max(low, middle);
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
