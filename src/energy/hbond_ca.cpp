#include "energy/hbond_ca.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/dssp_ca.hpp"
#include "geometry/neighbour_grid.hpp"
#include "geometry/primitives.hpp"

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

// if_hbond_ca rejects every acceptor O farther than 3.7 A from the donor N.
// A squared O-N distance above 4.0^2 is far beyond that cut-off whatever the
// rounding, so such pairs are skipped without the full test; a distance that
// is not a number fails this comparison and still gets the full test.
constexpr double prefilter_distance = 4.0;
constexpr double prefilter_sq = prefilter_distance * prefilter_distance;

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

double hbond_ca_term(int n, const ResidueArray& residues, const WorkArrays& work, const EnergyTables& tables,
                     ContributionSink* sink) {
  // Carbonyl O of every acceptor side by side (index j for residue j), for
  // the quick distance screen of the inner loop.
  std::vector<Vec3> o_pos(static_cast<std::size_t>(n > 0 ? n + 1 : 1));
  for (int j = 1; j <= n - 1; ++j) o_pos[j] = residues(j).atom(slot_o);
  // The acceptors within the screen distance of each donor N, ascending.
  std::vector<Vec3> n_pos(static_cast<std::size_t>(n > 0 ? n + 1 : 1));
  for (int i = 2; i <= n; ++i) n_pos[i] = residues(i).atom(slot_n);
  NeighbourLists& near = work.neighbours;
  find_neighbours(o_pos, 1, n - 1, n_pos, 2, n, prefilter_distance, near);

  double energy = 0.0;
  for (int i = 2; i <= n; ++i) {
    // Proline has no amide hydrogen to donate.
    if (residues(i).res_type == type_pro) continue;
    const Vec3& n_i = residues(i).atom(slot_n);
    const Vec3& h_i = work.amide_h(i);
    for (const int j : near[i]) {
      if (std::abs(i - j) < 3) continue;
      const Vec3& o_j = o_pos[j];
      const double dx = o_j[0] - n_i[0], dy = o_j[1] - n_i[1], dz = o_j[2] - n_i[2];
      if (dx * dx + dy * dy + dz * dz > prefilter_sq) continue;
      const Vec3& c_j = residues(j).atom(slot_c);

      std::int32_t hb = 0;
      double d_no = 0.0, theta = 0.0;
      if_hbond_ca(c_j, o_j, n_i, h_i, hb, d_no, theta);
      if (hb == 0) continue;

      // The distance is N to the carbonyl C, not to the O. A bond whose angle
      // or distance is not a number passes the test (no comparison rejects
      // it) but has no bin, and adds nothing.
      const int a = hbond_angle_bin(theta);
      const int b = hbond_distance_bin(cal_dis(n_i, c_j));
      if (a == 0 || b == 0) continue;
      const double cell = tables.e_hbond_ca(b, a);
      energy += cell;
      if (sink) sink->add(Term::hbond, cell, {i, j});  // donor, acceptor
    }
  }
  return energy;
}

}  // namespace cg
