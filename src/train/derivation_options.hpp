// The choices of the derivation of energy tables from counts (cgtrain's
// --pseudocount, --smooth, --pair-reference, --scale and --fit-scales).
#pragma once
#include "energy/terms.hpp"

namespace cg {

struct DerivationOptions {
  // Added to observed and expected counts of every cell of a count-ratio
  // table: a cell needs several counts before it moves far from zero.
  double cell_pseudocount = 5.0;
  // Weight, in counts, of the prior distribution that a sparse conditional
  // distribution (short range, hydrogen-bond angles) is mixed with.
  double prior_weight = 50.0;
  // Energies are clamped to +-cap (kT): far inside every field width of
  // the parameter files, and no cell can dominate a total.
  double cap = 8.0;
  // Pairwise reference: the distance distribution of all pairs pooled over
  // every chain, or taken per chain-size class (each oriented pair's
  // expected counts follow the distance distribution of the chains it was
  // found in, so a type common in small chains is not read as avoiding long
  // distances).
  enum class PairReference { pooled, size_class };
  PairReference pair_reference = PairReference::pooled;
  // Weight K (in expected counts) of the coarse table in the count-ratio
  // tables smoothed toward residue classes (pairwise, three-body, packing):
  // value = (x * fine + K * coarse) / (x + K), x the cell's expected count.
  // 0: no smoothing.
  double smooth_weight = 0.0;
  // Factor of the tables of each term (--scale, --fit-scales), by term.
  PerTerm scale = per_term(1.0);
};

}  // namespace cg
