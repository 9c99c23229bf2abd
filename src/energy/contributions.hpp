// Contributions of the terms: every table cell (or fixed penalty) a term adds
// to its total, handed with the residues it involves to an optional sink.
// The scorer passes no sink and pays one test per contribution; a sink that
// splits each contribution among its residues gives per-residue energies.
// (The trainer counts cells through each term's visit_*_cells loop, the one
// the term sums over, which also says which table cell was read.)
#pragma once
#include <array>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "core/structure.hpp"
#include "energy/terms.hpp"
#include "energy/weights.hpp"
#include "geometry/diagnostics.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Receives each contribution as the term adds it to its total, in the
// term's own order. `residues` are the residue numbers (1..n) it involves:
// one for a residue's own energy, two for a pair, three for a triple, six
// for a pair of triplets.
class ContributionSink {
 public:
  virtual void add(Term term, double energy, std::initializer_list<int> residues) = 0;

 protected:
  ~ContributionSink() = default;
};

// Per-residue shares of every term: a contribution is split equally among
// the residues it involves, so the shares of a term add up to its total
// (up to the rounding of the different summation order).
class ResidueShares final : public ContributionSink {
 public:
  // Clears the shares of residues 1..n (entry 0 unused).
  void reset(int n) { shares_.assign(static_cast<std::size_t>(n > 0 ? n : 0) + 1, {}); }
  void add(Term term, double energy, std::initializer_list<int> residues) override {
    const double part = energy / static_cast<double>(residues.size());
    for (const int r : residues) shares_[static_cast<std::size_t>(r)][static_cast<std::size_t>(term)] += part;
  }
  // Unweighted share of residue r in each term, in the order of Term.
  const std::array<double, n_terms>& of(int r) const { return shares_[static_cast<std::size_t>(r)]; }
  // The same as the term energies of a structure, for weighting.
  TermEnergies terms_of(int r) const {
    TermEnergies t;
    t.energy = of(r);
    return t;
  }

 private:
  std::vector<std::array<double, n_terms>> shares_;
};

// What every term is run on: the prepared structure with its work arrays and
// the tables. What a term notices goes to `diagnostics`; sub-totals a term
// keeps (the packing term's) go to `terms`; every contribution goes to
// `sink` when there is one.
struct TermRun {
  const Structure& residues;
  const WorkArrays& work;
  const EnergyTables& tables;
  Diagnostics& diagnostics;
  TermEnergies& terms;
  ContributionSink* sink = nullptr;
};

}  // namespace cg
