#include "energy/ca_energy.hpp"

#include "geometry/prepare.hpp"
#include "geometry/work_arrays.hpp"

namespace cg {

double weighted_total(const TermEnergies& terms, const Weights& weights) {
  // The first product starts the sum (adding it to 0.0 would turn -0.0 into 0.0).
  double e = terms[term_list[0].id] * weights[term_list[0].id];
  for (std::size_t k = 1; k < term_list.size(); ++k) e += terms[term_list[k].id] * weights[term_list[k].id];
  return e;
}

double ca_energy(Structure& residues, const EnergyTables& tables, const Weights& weights,
                 TermEnergies& terms, Diagnostics& diagnostics) {
  WorkArrays work;
  return ca_energy(residues, tables, weights, terms, diagnostics, work);
}

double ca_energy(Structure& residues, const EnergyTables& tables, const Weights& weights,
                 TermEnergies& terms, Diagnostics& diagnostics, WorkArrays& work, ContributionSink* sink) {
  const int n = residues.size();
  terms = TermEnergies{};
  // The backbone rebuild needs a residue on each side of every inner one;
  // a shorter chain is not prepared and every term reads 0.
  if (n < 3) return 0.0;

  work.allocate(n);
  prepare_structure(residues, work, tables, prep_needs(weights), diagnostics);

  // A term whose weight is zero is not run at all; its energy stays 0.0.
  const TermRun run{residues, work, tables, diagnostics, terms, sink};
  for (const Term t : printed_terms)
    if (weights[t] != 0.0) terms[t] = term_info(t).energy(run);

  return weighted_total(terms, weights);
}

}  // namespace cg
