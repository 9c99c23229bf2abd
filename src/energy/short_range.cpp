#include "energy/short_range.hpp"

namespace cg {

double short_range_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                        ContributionSink* sink) {
  double energy = 0.0;
  visit_short_range_cells(residues, work, [&](const ShortRangeCell& c) {
    const double cell = short_range_table(tables, c.state)(c.type, c.dihedral_before, c.angle, c.dihedral_after);
    energy += cell;
    // The conformation spans residues i-2..i+1, but the cell is residue i's own.
    if (sink) sink->add(Term::short_range, cell, {c.residue});
  });
  return energy;
}

double short_range_energy(const TermRun& run) { return short_range_term(run.residues, run.work, run.tables, run.sink); }

}  // namespace cg
