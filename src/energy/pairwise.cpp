#include "energy/pairwise.hpp"

#include <array>
#include <cstddef>

#include "params/param_files.hpp"

namespace cg {

double pairwise_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                     ContributionSink* sink) {
  // The offset of cell (o, t, k), ((k - 1) d1 + t - 1) d0 + o - 1, is
  // the same whole number as (k - 1) d1 d0 + (t - 1) d0 - 1 + o: the two
  // last parts are looked up by partner type and distance bin.
  const Table<3>& table = tables.pairwise;
  const std::size_t d0 = static_cast<std::size_t>(table.dims[0]), d1 = static_cast<std::size_t>(table.dims[1]);
  std::array<std::size_t, n_residue_types + 1> by_partner{};
  std::array<std::size_t, pairwise_distance_bins + 1> by_bin{};
  for (std::size_t t = 1; t < by_partner.size(); ++t) by_partner[t] = (t - 1) * d0 - 1;
  for (std::size_t k = 1; k < by_bin.size(); ++k) by_bin[k] = (k - 1) * d1 * d0;
  const double* const cells = table.cells.data();
  double energy = 0.0;
  visit_pairwise_cells(residues, work, [&](const PairwiseCell& c) {
    const double cell = cells[by_bin[static_cast<std::size_t>(c.bin)] + by_partner[static_cast<std::size_t>(c.partner)] +
                              static_cast<std::size_t>(c.oriented)];
    energy += cell;
    if (sink) sink->add(Term::pairwise, cell, {c.i, c.j});
  });
  return energy;
}

double pairwise_energy(const TermRun& run) { return pairwise_term(run.residues, run.work, run.tables, run.sink); }

}  // namespace cg
