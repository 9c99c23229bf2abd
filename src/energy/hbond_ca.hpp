// hbond_ca_term: energy of the backbone hydrogen bonds of the rebuilt backbone.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "core/sparse_rows.hpp"
#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/dssp_ca.hpp"
#include "geometry/neighbour_grid.hpp"
#include "geometry/primitives.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Table bins of one bond: the angle bin (1..18) of the C=O..N deviation theta
// in degrees, and the distance bin (1..15) of the N-to-carbonyl-C distance d.
// Both return 0 for a value that is not a number: such a bond is not scored.
int hbond_angle_bin(double theta);
int hbond_distance_bin(double d);

// geometric_hbond rejects every acceptor O farther than 3.7 A from the donor N.
// A squared O-N distance above 4.0^2 is far beyond that cut-off whatever the
// rounding, so such pairs are skipped without the full test; a distance that
// is not a number fails this comparison and still gets the full test.
inline constexpr double hbond_prefilter_distance = 4.0;

// One table cell the term reads: the bond from donor i (its N-H) to
// acceptor j (its C=O), by (distance bin, angle bin).
struct HbondCell {
  int donor, acceptor;
  int distance_bin, angle_bin;
};

// The farthest acceptor O (residues 1..n-1) from its own C-alpha; infinite
// or not a number when a coordinate is not a finite number.
double hbond_acceptor_offset(const Structure& residues);
// The C-alpha distance within which every acceptor of donor i that passes
// the screen distance lies: the screen distance plus the distance of i's N
// from its C-alpha plus `acceptor_offset`, widened by one part in a
// million plus 1e-6 A (far above the rounding of the distances). Not
// finite when a coordinate is not.
double hbond_donor_reach(const Structure& residues, int i, double acceptor_offset);

// At most this many donors whose reach passes the held C-alpha pairs (a
// rebuilt N far from its C-alpha, as at a chain break) are each tested
// against every acceptor; with more, the term searches for the acceptors.
inline constexpr int hbond_most_far_donors = 64;

// True when the term takes the acceptors from the held C-alpha pairs (and
// tests the few far donors against every acceptor) rather than searching;
// then reach[i] is the reach of donor i (i = 2..n, prolines excepted).
bool hbond_held_reaches(const Structure& residues, const WorkArrays& work, std::vector<double>& reach);
bool hbond_takes_held_pairs(const Structure& residues, const WorkArrays& work);

// Hands every cell the term reads for residues(1..n) to visit(const
// HbondCell&), in the order the term sums them.
template <class Visit>
void visit_hbond_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  const int n = residues.size();
  constexpr double prefilter_sq = hbond_prefilter_distance * hbond_prefilter_distance;
  // The bond of donor i to acceptor j, when their atoms pass the screen.
  const auto test = [&](int i, const Vec3& n_i, const Vec3& h_i, int j, const Vec3& o_j) {
    if (std::abs(i - j) < 3) return;
    const double dx = o_j[0] - n_i[0], dy = o_j[1] - n_i[1], dz = o_j[2] - n_i[2];
    if (dx * dx + dy * dy + dz * dz > prefilter_sq) return;
    const Vec3& c_j = residues(j).atom(slot_c);

    std::int32_t hb = 0;
    double d_no = 0.0, theta = 0.0;
    geometric_hbond(c_j, o_j, n_i, h_i, hb, d_no, theta);
    if (hb == 0) return;

    // The distance is N to the carbonyl C, not to the O. A bond whose angle
    // or distance is not a number passes the test (no comparison rejects
    // it) but has no bin, and adds nothing.
    const int a = hbond_angle_bin(theta);
    const int b = hbond_distance_bin(point_distance(n_i, c_j));
    if (a == 0 || b == 0) return;
    visit(HbondCell{i, j, b, a});
  };

  // Acceptors in increasing index for each donor. The prepared C-alpha pairs
  // hold every pair within a donor's reach when it is inside theirs: the
  // acceptors come from them, no search of their own. A donor whose reach
  // is not inside them is tested against every acceptor.
  std::vector<double>& donor_reach = work.term_buffers.donor_reach;
  if (hbond_held_reaches(residues, work, donor_reach)) {
    for (int i = 2; i <= n; ++i) {
      // Proline has no amide hydrogen to donate.
      if (residues(i).type == type_pro) continue;
      const Vec3& n_i = residues(i).atom(slot_n);
      const Vec3& h_i = work.amide_h(i);
      const double reach = donor_reach[static_cast<std::size_t>(i)];
      if (!(reach <= ca_pair_reach)) {
        for (int j = 1; j <= n - 1; ++j) test(i, n_i, h_i, j, residues(j).atom(slot_o));
        continue;
      }
      // The partners come in increasing index: only the last can be n,
      // which accepts nothing.
      auto partners = work.ca_near(i);
      if (!partners.empty() && partners.back().col > n - 1) partners = partners.first(partners.size() - 1);
      // Which partners lie within the reach follows no pattern a processor
      // could predict: they are gathered without a branch, then tested.
      for_each_kept_column(
          partners, [reach](double d) { return !(d > reach); },
          [&](int j) { test(i, n_i, h_i, j, residues(j).atom(slot_o)); });
    }
    return;
  }

  // Otherwise the acceptors within the screen distance of each donor N are
  // searched for: the carbonyl O of every acceptor side by side (index j for
  // residue j), and the donor N likewise.
  std::vector<Vec3> o_pos(static_cast<std::size_t>(n > 0 ? n + 1 : 1));
  for (int j = 1; j <= n - 1; ++j) o_pos[j] = residues(j).atom(slot_o);
  std::vector<Vec3> n_pos(static_cast<std::size_t>(n > 0 ? n + 1 : 1));
  for (int i = 2; i <= n; ++i) n_pos[i] = residues(i).atom(slot_n);
  NeighbourLists& near = work.neighbours;
  find_neighbours(o_pos, 1, n - 1, n_pos, 2, n, hbond_prefilter_distance, near);

  for (int i = 2; i <= n; ++i) {
    if (residues(i).type == type_pro) continue;
    const Vec3& n_i = residues(i).atom(slot_n);
    const Vec3& h_i = work.amide_h(i);
    for (const int j : near[i]) test(i, n_i, h_i, j, o_pos[j]);
  }
}

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double hbond_ca_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                     ContributionSink* sink = nullptr);

}  // namespace cg
