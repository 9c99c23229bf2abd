// Weights of the seven energy terms and the per-term energies of one evaluation.
#pragma once
#include <array>

namespace cg {

// Each weight is the single-precision number nearest to a short decimal,
// widened to double: these exact doubles are the ones in force.
struct Weights {
  double r_pairwise = 0.30000001192092896;  // 0.3
  double r_sas_ca = 2.5;
  double r_hbond_ca = 0.30000001192092896;  // 0.3
  double r_sr = 0.6000000238418579;         // 0.6
  double r_packing = 2.700000047683716;     // 2.7
  double r_tri = 0.10000000149011612;       // 0.1
  double r_3body = 0.10000000149011612;     // 0.1
};

// Unweighted totals of the terms for the last evaluated structure; ep holds
// the six sub-totals of the packing term (ep[0] is ep(1)).
struct TermEnergies {
  double energy_pairwise = 0.0;
  double energy_sas_ca = 0.0;
  double energy_hbond_ca = 0.0;
  double energy_sr = 0.0;
  double energy_3body = 0.0;
  double energy_packing = 0.0;
  double energy_tri = 0.0;
  std::array<double, 6> ep{};
};

}  // namespace cg
