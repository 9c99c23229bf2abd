// Weights of the seven energy terms and the per-term energies of one evaluation.
#pragma once
#include <array>

#include "energy/terms.hpp"

namespace cg {

// The weight of each term, indexed by term; the defaults come from the term
// list. A caller may set any of them (a zero weight turns the term off).
struct Weights {
  std::array<double, n_terms> by_term = default_weights();

  double operator[](Term t) const { return by_term[term_index(t)]; }
  double& operator[](Term t) { return by_term[term_index(t)]; }

  // Every term off: for running one term or only the preparation.
  static constexpr Weights all_off() { return Weights{per_term(0.0)}; }

  static constexpr std::array<double, n_terms> default_weights() {
    std::array<double, n_terms> w{};
    for (const TermInfo& info : term_list) w[term_index(info.id)] = info.weight;
    return w;
  }
};

// What the terms with a non-zero weight need prepared (a term whose weight
// is zero is not run).
inline PrepNeeds prep_needs(const Weights& weights) {
  PrepNeeds needs;
  for (const TermInfo& info : term_list)
    if (weights[info.id] != 0.0) needs |= info.needs;
  return needs;
}

// Unweighted totals of the terms for the last evaluated structure, in the
// order of Term; packing_parts holds the six sub-totals of the packing term,
// in the order the packing term adds them.
struct TermEnergies {
  std::array<double, n_terms> energy{};
  std::array<double, 6> packing_parts{};

  double operator[](Term t) const { return energy[term_index(t)]; }
  double& operator[](Term t) { return energy[term_index(t)]; }
};

}  // namespace cg
