#include "energy/ca_energy.hpp"

#include "energy/hbond_ca.hpp"
#include "energy/packing.hpp"
#include "energy/pairwise.hpp"
#include "energy/sas_ca.hpp"
#include "energy/short_range.hpp"
#include "energy/three_body.hpp"
#include "energy/triplet.hpp"
#include "geometry/prepare.hpp"
#include "geometry/work_arrays.hpp"

namespace cg {

double weighted_total(const TermEnergies& terms, const Weights& weights) {
  double e = terms.energy_tri * weights.r_tri;
  e += terms.energy_pairwise * weights.r_pairwise;
  e += terms.energy_sas_ca * weights.r_sas_ca;
  e += terms.energy_sr * weights.r_sr;
  e += terms.energy_hbond_ca * weights.r_hbond_ca;
  e += terms.energy_3body * weights.r_3body;
  e += terms.energy_packing * weights.r_packing;
  return e;
}

double ca_energy(int n, ResidueArray& residues, const EnergyTables& tables, const Weights& weights,
                 TermEnergies& terms, std::ostream& messages) {
  WorkArrays work;
  return ca_energy(n, residues, tables, weights, terms, messages, work);
}

double ca_energy(int n, ResidueArray& residues, const EnergyTables& tables, const Weights& weights,
                 TermEnergies& terms, std::ostream& messages, WorkArrays& work, ContributionSink* sink) {
  terms = TermEnergies{};
  // The backbone rebuild needs a residue on each side of every inner one;
  // a shorter chain is not prepared and every term reads 0.
  if (n < 3) return 0.0;

  work.allocate(n);
  common_in_energy(n, residues, work, tables, weights, messages);

  // A term whose weight is zero is not run at all; its energy stays 0.0.
  if (weights.r_pairwise != 0.0) terms.energy_pairwise = pair_wise_term(n, residues, work, tables, sink);
  if (weights.r_sas_ca != 0.0) terms.energy_sas_ca = sas_ca_term(n, residues, work, tables, messages, sink);
  if (weights.r_hbond_ca != 0.0) terms.energy_hbond_ca = hbond_ca_term(n, residues, work, tables, sink);
  if (weights.r_sr != 0.0) terms.energy_sr = sr_term(n, residues, work, tables, sink);
  if (weights.r_3body != 0.0) terms.energy_3body = three_body_term(n, residues, work, tables, sink);
  if (weights.r_packing != 0.0) terms.energy_packing = packing_term(n, residues, work, tables, terms.ep, sink);
  if (weights.r_tri != 0.0) terms.energy_tri = tri_term(n, residues, work, tables, sink);

  return weighted_total(terms, weights);
}

}  // namespace cg
