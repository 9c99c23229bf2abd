#include "energy/three_body.hpp"

#include <utility>
#include <vector>

namespace cg {

namespace {

// Side-chain centres at most this far apart (angstrom) count as close.
constexpr double close_cutoff = 7.5;

}  // namespace

double three_body_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                       ContributionSink* sink) {
  const int n = residues.size();
  double energy = 0.0;
  // Partners k >= i+2 close to i, in ascending order. A triple needs both j
  // and k close to i, so the two inner loops only walk this list, in the same
  // order as a scan over every j and k. "Close" is "not farther than the
  // cut-off": a distance that is not a number counts as close.
  std::vector<int> close;
  std::vector<int> type(static_cast<std::size_t>(n > 0 ? n + 1 : 1));  // index i for residue i
  for (int i = 1; i <= n; ++i) type[i] = residues(i).res_type;
  for (int i = 1; i <= n - 5; ++i) {
    close.clear();
    // Partners beyond the prepared reach (at least 15 A) are not close.
    for (const auto& partner : work.sc_partners(i)) {
      const int k = partner.col;
      if (k >= i + 2 && k <= n - 1 && !(partner.value.dist > close_cutoff)) close.push_back(k);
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
        if (j_partners[at].value.dist > close_cutoff) continue;
        // The table holds each unordered triple of types once, at its codes
        // in ascending order.
        int a = t_i, b = t_j, c = type[k];
        if (a > b) std::swap(a, b);
        if (b > c) std::swap(b, c);
        if (a > b) std::swap(a, b);
        if (a < 1 || c > n_residue_types) continue;  // not a type code: nothing to read
        const double cell = tables.e_3body(a, b, c);
        energy += cell;
        if (sink) sink->add(Term::three_body, cell, {i, j, k});
      }
    }
  }
  return energy;
}

}  // namespace cg
