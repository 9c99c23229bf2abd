/*
 * Sums the three-body table cells that visit_three_body_cells lists, in its order, and hands each
 * with its triple to the sink when one is given.
 */
#include "energy/three_body.hpp"

namespace cg {

double three_body_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                       ContributionSink* sink) {
  const std::array<int, 3> dims = tables.three_body.dims;
  const double* const cells = tables.three_body.cells.data();
  double energy = 0.0;
  visit_three_body_cells(residues, work, [&](const ThreeBodyCell& c) {
    // The visitor passes only ascending type codes within 1..n_residue_types.
    const double cell = cells[Table<3>::offset_in(dims, c.a, c.b, c.c)];
    energy += cell;
    if (sink) sink->add(Term::three_body, cell, {c.i, c.j, c.k});
  });
  return energy;
}

double three_body_energy(const TermRun& run) { return three_body_term(run.residues, run.work, run.tables, run.sink); }

}  // namespace cg
