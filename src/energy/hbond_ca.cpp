#include "energy/hbond_ca.hpp"

#include <algorithm>
#include <cmath>

namespace cg {

namespace {

// Smallest N-to-C distance of the table, the single-precision value of 3.3
// used as a double; shorter distances share the first bin.
constexpr double hbond_d0 = 3.299999952316284;
// Width of a distance bin, the single-precision value of 0.1 used as a double.
constexpr double hbond_dw = 0.10000000149011612;
// Width of an angle bin in degrees.
constexpr double hbond_angle_width = 5.0;
constexpr int hbond_distance_bins = 15;
constexpr int hbond_angle_bins = 18;

// Bins are worked out in double and converted only once known to lie inside
// the table, so no value (not a number, infinite, negative) can index
// outside it.
int to_bin(double bin) { return bin >= 1.0 ? static_cast<int>(bin) : 0; }

}  // namespace

int hbond_angle_bin(double theta) {
  // Bin a covers [5(a-1), 5a) degrees; the last bin also takes 90 and above.
  double a = std::trunc(theta / hbond_angle_width) + 1.0;
  if (a > hbond_angle_bins) a = hbond_angle_bins;
  return to_bin(a);
}

int hbond_distance_bin(double d) {
  // Everything below D0 + W shares bin 1, everything from D0 + 14 W bin 15.
  if (d <= hbond_d0) d = hbond_d0;
  double b = std::trunc((d - hbond_d0) / hbond_dw) + 1.0;
  if (b > hbond_distance_bins) b = hbond_distance_bins;
  return to_bin(b);
}

double hbond_acceptor_offset(const Structure& residues) {
  const int n = residues.size();
  double acceptor = 0.0;
  for (int j = 1; j <= n - 1; ++j) {
    const double d = point_distance(residues(j).atom(slot_o), residues(j).atom(slot_ca));
    if (!std::isfinite(d)) return d;
    acceptor = std::max(acceptor, d);
  }
  return acceptor;
}

double hbond_donor_reach(const Structure& residues, int i, double acceptor_offset) {
  const double donor = point_distance(residues(i).atom(slot_n), residues(i).atom(slot_ca));
  return (hbond_prefilter_distance + donor + acceptor_offset) * (1.0 + 1e-6) + 1e-6;
}

bool hbond_held_reaches(const Structure& residues, const WorkArrays& work, std::vector<double>& reach) {
  const int n = residues.size();
  if (!work.ca_near_complete || work.ca_near_.size() != n) return false;
  const double acceptor_offset = hbond_acceptor_offset(residues);
  if (!std::isfinite(acceptor_offset)) return false;
  reach.resize(static_cast<std::size_t>(n) + 1);
  int far = 0;
  for (int i = 2; i <= n; ++i) {
    if (residues(i).type == type_pro) continue;
    const double r = hbond_donor_reach(residues, i, acceptor_offset);
    reach[static_cast<std::size_t>(i)] = r;
    if (!(r <= ca_pair_reach) && ++far > hbond_most_far_donors) return false;
  }
  return true;
}

bool hbond_takes_held_pairs(const Structure& residues, const WorkArrays& work) {
  std::vector<double> reach;
  return hbond_held_reaches(residues, work, reach);
}

double hbond_ca_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                     ContributionSink* sink) {
  const std::array<int, 2> dims = tables.hbond.dims;
  const double* const cells = tables.hbond.cells.data();
  double energy = 0.0;
  visit_hbond_cells(residues, work, [&](const HbondCell& c) {
    const double cell = cells[Table<2>::offset_in(dims, c.distance_bin, c.angle_bin)];
    energy += cell;
    if (sink) sink->add(Term::hbond, cell, {c.donor, c.acceptor});
  });
  return energy;
}

double hbond_energy(const TermRun& run) { return hbond_ca_term(run.residues, run.work, run.tables, run.sink); }

}  // namespace cg
