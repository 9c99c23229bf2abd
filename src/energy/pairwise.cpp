#include "energy/pairwise.hpp"

namespace cg {

double pairwise_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                     ContributionSink* sink) {
  const std::array<int, 3> dims = tables.pairwise.dims;
  const double* const cells = tables.pairwise.cells.data();
  double energy = 0.0;
  visit_pairwise_cells(residues, work, [&](const PairwiseCell& c) {
    const double cell = cells[Table<3>::offset_in(dims, c.oriented, c.partner, c.bin)];
    energy += cell;
    if (sink) sink->add(Term::pairwise, cell, {c.i, c.j});
  });
  return energy;
}

double pairwise_energy(const TermRun& run) { return pairwise_term(run.residues, run.work, run.tables, run.sink); }

}  // namespace cg
