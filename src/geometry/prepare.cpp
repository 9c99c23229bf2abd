#include "geometry/prepare.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/backbone.hpp"
#include "geometry/dssp_ca.hpp"
#include "geometry/neighbour_grid.hpp"
#include "geometry/primitives.hpp"

namespace cg {
namespace {

const Vec3& ca(const Structure& r, int i) { return r(i).atom(slot_ca); }

// Widest finite cut-off of a contact table; infinity when one is not a
// finite number (a not-a-number cut-off rejects no pair).
double widest_cutoff(const Table<2>& cutoffs, double widest) {
  for (double c : cutoffs.cells) widest = std::isfinite(c) ? std::max(widest, c) : INFINITY;
  return widest;
}

}  // namespace

double side_chain_reach(const EnergyTables& tables) {
  double reach = sc_pair_reach_fixed;
  for (const Table<2>* t :
       {&tables.helix_helix_cutoff, &tables.helix_strand_cutoff, &tables.strand_strand_cutoff})
    reach = widest_cutoff(*t, reach);
  return reach;
}

void reset_non_ca_atoms(Structure& residues) {
  const int n = residues.size();
  for (int i = 1; i <= n; ++i) {
    Residue& r = residues(i);
    const int slots = atoms_per_res(r.type);
    for (int k = 1; k <= slots; ++k)
      if (k != slot_ca) r.atom(k) = {missing, missing, missing};
  }
}

void ca_angles_and_dihedrals(const Structure& residues, WorkArrays& work) {
  const int n = residues.size();
  if (n < 1) return;
  work.ca_angle(1) = 0.0;
  work.ca_dihedral(1) = 0.0;
  for (int i = 2; i <= n - 1; ++i) {
    const Vec3 b1 = difference(ca(residues, i), ca(residues, i - 1));
    const Vec3 b2 = difference(ca(residues, i + 1), ca(residues, i));
    // Not clamped: a cosine that rounding pushes past +-1 gives NaN.
    work.ca_angle(i) = (std::acos(dot(b1, b2) / std::sqrt(dot(b2, b2) * dot(b1, b1))) / (-pi_double) + 1.0) * 180.0;
    if (i != n - 1)
      work.ca_dihedral(i) =
          dihedral(ca(residues, i - 1), ca(residues, i), ca(residues, i + 1), ca(residues, i + 2)) / pi_double * 180.0;
  }
  if (n >= 2) work.ca_dihedral(n - 1) = 0.0;
  work.ca_angle(n) = 0.0;
  work.ca_dihedral(n) = 0.0;
}

namespace {

// Side-chain point and direction of residues 1..n-1: C-beta, or C-alpha for
// glycine.
void side_chain_points(const Structure& residues, WorkArrays& work) {
  const int n = residues.size();
  auto p = [&](int i) -> Vec3& { return work.sc_point(i); };
  for (int i = 1; i <= n - 1; ++i) {
    const Residue& r = residues(i);
    if (r.type == type_gly) {
      p(i) = r.atom(slot_ca);
      // Glycine points away from the midpoint of its neighbours. The first
      // residue has no preceding neighbour; it stands in for it, so the
      // direction is half the vector from CA(2) to CA(1).
      const Vec3& before = ca(residues, i == 1 ? 1 : i - 1);
      const Vec3& after = ca(residues, i + 1);
      for (int c = 0; c < 3; ++c) work.sc_dir(i)[c] = r.atom(slot_ca)[c] - 0.5 * before[c] - 0.5 * after[c];
    } else {
      p(i) = r.atom(slot_cb);
      work.sc_dir(i) = normalized(difference(r.atom(slot_cb), r.atom(slot_ca)));
    }
  }
}

// The C-alpha distance within which every side-chain pair i < j of
// residues 1..n-1 within work.sc_reach lies: that reach plus twice the
// farthest side-chain point from its own C-alpha (work.ca_point), widened by
// one part in a million plus 1e-6 A (far above the rounding of the
// distances). Not finite when the reach, a point or a C-alpha is not.
double side_chain_candidate_reach(const WorkArrays& work, int n) {
  double offset = 0.0;
  for (int i = 1; i <= n - 1; ++i) {
    const double d = point_distance(work.sc_point(i), work.ca_point_[static_cast<std::size_t>(i - 1)]);
    if (!std::isfinite(d)) return d;
    offset = std::max(offset, d);
  }
  return (work.sc_reach + 2.0 * offset) * (1.0 + 1e-6) + 1e-6;
}

// The square of a reach, widened by one part in a billion: a squared
// distance above it belongs to a distance above the reach by far more than
// the rounding of a square root. Infinite for an infinite reach; not a
// number for a reach that is not, which rejects nothing.
double squared_with_margin(double reach) { return reach * reach * (1.0 + 1e-9); }

}  // namespace

void prepare_structure(Structure& residues, WorkArrays& work, const EnergyTables& tables,
                       PrepNeeds needs, Diagnostics& diagnostics) {
  const int n = residues.size();
  if (n < 1) return;
  reset_non_ca_atoms(residues);
  ca_angles_and_dihedrals(residues, work);
  if (n < 3) return;  // no frame for a backbone rebuild without three C-alphas

  add_backbone(residues, work, tables, diagnostics);

  const bool need_pairs = needs.has(Prepared::side_chain_pairs);
  if (need_pairs || needs.has(Prepared::side_chain_points)) side_chain_points(residues, work);
  if (need_pairs) {
    work.sc_pairs_.reset(n);
    work.sc_reach = side_chain_reach(tables);
  }

  // One C-alpha search gives the C-alpha pairs and, when the side-chain
  // pairs are needed and their candidates lie within a C-alpha distance,
  // those candidates too: the search then reaches as far as the wider of
  // the two.
  bool side_chains_done = false;
  if (needs.has(Prepared::ca_pairs)) {
    work.ca_pairs_.reset(n);
    for (int i = 1; i <= n; ++i) work.ca_point(i) = ca(residues, i);
    const double sc_candidates = need_pairs ? side_chain_candidate_reach(work, n) : NAN;
    side_chains_done = std::isfinite(sc_candidates);
    const double reach = side_chains_done ? std::max(ca_pair_reach, sc_candidates) : ca_pair_reach;
    NeighbourLists& near = work.neighbours;
    find_neighbours(work.ca_point_, 0, n - 1, work.ca_point_, 0, n - 2, reach, near, true);
    // Most pairs the search lists are beyond one reach or the other: their
    // squared distance rules them out without a square root (or, for the
    // side chains, the divisions of the unit vector). The exact tests below
    // still decide every pair that passes.
    const double ca_far = squared_with_margin(ca_pair_reach);
    const double sc_candidates_far = squared_with_margin(sc_candidates);
    const double sc_far = squared_with_margin(work.sc_reach);
    // The points of residue i and the arrays read per pair are held in
    // locals: the appends write memory the compiler cannot tell apart from
    // them, which would reload them per pair. Point k of an array is
    // residue k + 1.
    const Vec3* const ca_points = work.ca_point_.data();
    const Vec3* const sc_points = work.sc_point_.data();
    const double sc_reach = work.sc_reach;
    // Room for every partner of a residue, made once.
    work.ca_kept.resize(static_cast<std::size_t>(n));
    work.ca_kept_squared.resize(static_cast<std::size_t>(n));
    work.sc_kept.resize(static_cast<std::size_t>(n));
    std::int32_t* const ca_kept = work.ca_kept.data();
    double* const ca_kept_squared = work.ca_kept_squared.data();
    std::int32_t* const sc_kept = work.sc_kept.data();
    for (int i = 1; i <= n - 1; ++i) {
      const Vec3 ca_i = ca_points[i - 1];
      const Vec3 sc_i = sc_points[i - 1];
      // First the partners that pass the squared-distance tests, each
      // written and kept or not without a branch: which pass follows no
      // pattern a processor could predict. The search lists only later
      // points (j > i), in increasing order.
      std::size_t ca_count = 0, sc_count = 0;
      const bool sc_row = side_chains_done && i <= n - 2;
      for (const int k : near[i - 1]) {
        const int j = k + 1;
        const Vec3 v = difference(ca_points[k], ca_i);
        const double d_squared = dot(v, v);
        ca_kept[ca_count] = k;
        ca_kept_squared[ca_count] = d_squared;
        ca_count += static_cast<std::size_t>(!(d_squared > ca_far));
        if (sc_row) {
          const Vec3 w = difference(sc_points[k], sc_i);
          sc_kept[sc_count] = k;
          sc_count += static_cast<std::size_t>((j <= n - 1) & !(d_squared > sc_candidates_far) & !(dot(w, w) > sc_far));
        }
      }
      // Then the exact tests, which nearly every kept pair passes.
      for (std::size_t m = 0; m < ca_count; ++m) {
        // The distance exactly as point_distance gives it.
        const double d = std::sqrt(ca_kept_squared[m]);
        // Farther pairs read as far by every term; not-a-number is held.
        if (!(d > ca_pair_reach)) work.ca_pairs_.append(i, ca_kept[m] + 1, d);
      }
      for (std::size_t m = 0; m < sc_count; ++m) {
        const int k = sc_kept[m];
        const SideChainPair pair = side_chain_pair_of(sc_i, sc_points[k]);
        if (!(pair.dist > sc_reach)) work.sc_pairs_.append(i, k + 1, pair);
      }
    }
    work.ca_pairs_complete = true;
    // The same pairs from both ends: the candidates of the hydrogen-bond and
    // solvent terms (each takes its own from them).
    work.ca_near_.assign_both_ends(work.ca_pairs_);
    work.ca_near_complete = true;
  }

  if (needs.has(Prepared::secondary)) dssp_ca(residues, work, false);

  if (!need_pairs || side_chains_done) return;
  NeighbourLists& near = work.neighbours;
  find_neighbours(work.sc_point_, 0, n - 2, work.sc_point_, 0, n - 3, work.sc_reach, near, true);
  for (int i = 1; i <= n - 2; ++i) {
    for (const int k : near[i - 1]) {
      const int j = k + 1;
      if (j <= i) continue;
      const SideChainPair pair = work.side_chain_pair(i, j);
      if (!(pair.dist > work.sc_reach)) work.sc_pairs_.append(i, j, pair);
    }
  }
}

}  // namespace cg
