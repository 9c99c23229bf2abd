/*
 * Groups residues into runs by secondary-structure letter, tests pair orientation, and sums the
 * packing energy. packing_term visits each packing cell, looks up its value, and accumulates it
 * into one of six sub-totals that it returns summed. Each cell is also reported to an optional
 * sink.
 */
#include "energy/packing.hpp"

namespace cg {

std::vector<PackingSegment> packing_segments(const Structure& residues, char letter) {
  std::vector<PackingSegment> segments;
  packing_segments(residues, letter, segments);
  return segments;
}

// Only residues 2..n-1 are considered. A residue whose predecessor has the same letter lengthens
// the last run; any other starts a new run of length 1. The vector is cleared first, so a caller
// can reuse it.
void packing_segments(const Structure& residues, char letter, std::vector<PackingSegment>& segments) {
  const int n = residues.size();
  segments.clear();
  for (int i = 2; i <= n - 1; ++i) {
    if (residues(i).ss != letter) continue;
    if (!segments.empty() && residues(i - 1).ss == letter)
      ++segments.back().length;
    else
      segments.push_back({i, 1});
  }
}

// Pairs at or within packing_orientation_distance are never rejected. u is taken from the stored
// lower-first pair and negated when i < j, so swapping i and j flips its sign. Glycine is exempt
// from its own test.
bool packing_orientation_rejects(const Structure& residues, const WorkArrays& work, int i, int j, double d) {
  if (d > packing_orientation_distance) {
    const auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    Vec3 u;  // u(i, j)
    if (i < j) {
      const Vec3& s = work.sc_unit(i, j);
      u = {-s[0], -s[1], -s[2]};
    } else {
      u = work.sc_unit(j, i);
    }
    if (residues(i).type != type_gly && dot(u, work.sc_dir(i)) >= 0) return true;
    if (residues(j).type != type_gly && dot(u, work.sc_dir(j)) <= 0) return true;
  }
  return false;
}

double packing_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                    std::array<double, 6>& packing_parts, ContributionSink* sink) {
  // Cleared first because the visitor only adds to the six sub-totals.
  packing_parts.fill(0.0);
  visit_packing_cells(residues, work, tables, [&](const PackingCell& c) {
    const double cell = packing_table(tables, c.table)(c.a, c.b);
    packing_parts[static_cast<std::size_t>(c.sub)] += cell;
    if (sink) sink->add(Term::packing, cell, {c.first, c.second});
  });
  double energy = 0.0;
  for (double sub_total : packing_parts) energy += sub_total;
  return energy;
}

double packing_energy(const TermRun& run) { return packing_term(run.residues, run.work, run.tables, run.terms.packing_parts, run.sink); }

}  // namespace cg
