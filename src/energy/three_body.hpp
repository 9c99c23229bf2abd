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
  // Partners k >= i+2 close to i, in ascending order. A triple needs both j
  // and k close to i, so the two inner loops only walk this list, in the same
  // order as a scan over every j and k. "Close" is "not farther than the
  // cut-off": a distance that is not a number counts as close.
  std::vector<int>& close = work.term_buffers.close;
  std::vector<int>& type = work.term_buffers.types;  // index i for residue i
  type.resize(static_cast<std::size_t>(n > 0 ? n + 1 : 1));
  for (int i = 1; i <= n; ++i) type[i] = residues(i).type;
  for (int i = 1; i <= n - 5; ++i) {
    close.clear();
    // Partners beyond the prepared reach (at least 15 A) are not close.
    for (const auto& partner : work.sc_partners(i)) {
      const int k = partner.col;
      if (k >= i + 2 && k <= n - 1 && !(partner.value.dist > three_body_close_cutoff)) close.push_back(k);
    }

    const int t_i = type[i];
    const std::size_t m = close.size();
    for (std::size_t jj = 0; jj < m; ++jj) {
      const int j = close[jj];
      if (j > n - 3) break;
      const int t_j = type[j];
      // The partners of j, read along with the ascending k; a pair that is
      // not held lies beyond the prepared reach and is not close.
      const auto j_partners = work.sc_partners(j);
      std::size_t at = 0;
      for (std::size_t kk = jj + 1; kk < m; ++kk) {
        const int k = close[kk];
        if (k < j + 2) continue;
        while (at < j_partners.size() && j_partners[at].col < k) ++at;
        if (at == j_partners.size() || j_partners[at].col != k) continue;
        if (j_partners[at].value.dist > three_body_close_cutoff) continue;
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
