// Weights of the seven energy terms and the per-term energies of one evaluation.
#pragma once
#include <array>

#include "energy/terms.hpp"

namespace cg {

// The weight of each term, its default taken from the term list; a caller
// may set any of them (a zero weight turns the term off).
struct Weights {
  double r_pairwise = term_info(Term::pairwise).weight;
  double r_sas_ca = term_info(Term::sas).weight;
  double r_hbond_ca = term_info(Term::hbond).weight;
  double r_sr = term_info(Term::short_range).weight;
  double r_packing = term_info(Term::packing).weight;
  double r_tri = term_info(Term::triplet).weight;
  double r_3body = term_info(Term::three_body).weight;

  // The field that holds the weight of term t.
  static constexpr double Weights::*field(Term t) {
    switch (t) {
      case Term::pairwise: return &Weights::r_pairwise;
      case Term::sas: return &Weights::r_sas_ca;
      case Term::hbond: return &Weights::r_hbond_ca;
      case Term::short_range: return &Weights::r_sr;
      case Term::three_body: return &Weights::r_3body;
      case Term::packing: return &Weights::r_packing;
      case Term::triplet: return &Weights::r_tri;
    }
    return &Weights::r_pairwise;
  }
  double operator[](Term t) const { return this->*field(t); }
  double& operator[](Term t) { return this->*field(t); }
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
