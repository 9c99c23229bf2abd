// WorkArrays: what the per-structure preparation computes and the energy
// terms read, for one evaluation of one structure.
//
// Indices are 1-based as in the loops that use them. Per-residue quantities
// are arrays of n. Pair quantities are held only for pairs near each other
// (memory linear in n): the C-alpha distance of every pair i < j within
// ca_pair_reach, the side-chain distance and unit vector of every pair i < j
// within the side-chain reach, and the non-zero strand pairings. Each row
// lists its partners in increasing index, the order in which the terms
// visit them. The C-alpha pairs are also held seen from both residues (row
// i lists every partner j != i, below and above), the candidates from which
// the hydrogen-bond and solvent terms take theirs instead of searching again. A pair that is not held reads as the same number computed from
// the stored points (so a caller that scans every pair sees what a full
// n x n array would hold), a pairing that is not held reads 0.
//
// allocate() keeps the buffers, so one WorkArrays reused over a batch of
// structures allocates for the largest of them only.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/sparse_rows.hpp"
#include "core/vec3.hpp"
#include "geometry/neighbour_grid.hpp"

namespace cg {

// The widest C-alpha cut-off a term applies: 16 A, the medium contact of a
// helix triplet against a strand triplet. Pairs farther apart are not held.
inline constexpr double ca_pair_reach = 16.0;
// The widest side-chain cut-off the terms apply with fixed numbers: the
// pairwise distance bins end at 15 A (the three-body cut-off is 7.5 A). The
// packing contact cut-offs come from the tables and may widen it.
inline constexpr double sc_pair_reach_fixed = 15.0;

// Side-chain distance and unit vector from the side-chain point of i to
// that of j, of one pair i < j.
struct SideChainPair {
  double dist = 0.0;
  Vec3 unit{};
};

// The buffers of the C-alpha secondary structure (dssp_ca.hpp), kept from
// one structure to the next.
struct SecondaryBuffers {
  std::vector<std::uint8_t> chain_start;
  std::vector<SparseRows<std::uint8_t>::Cell> bonds;
  PairFlags hbonds, bridges;
  std::array<std::vector<std::uint8_t>, 3> turns;  // turns[t - 3][i]: a bond from i to i + t (t = 3, 4, 5)
  std::vector<int> partners;
  std::string letters;
};

// A run of consecutive residues: first .. first + length - 1.
struct ResidueRun {
  int first;
  int length;
};

// Two residues (first, second) and a distance between them.
struct ResiduePairDistance {
  int first, second;
  double dist;
};

// Arrays the terms fill for one structure and read back, kept from one
// structure to the next.
struct TermBuffers {
  std::vector<int> types;                           // type code by residue index (pairwise, three-body)
  std::vector<int> close;                           // three-body: the close partners of every residue
  std::vector<int> close_first;                     // three-body: where each residue's close partners begin
  std::vector<int> close_mark;                      // three-body: by residue, the last first residue it is close to
  std::vector<int> close_kept;                      // three-body: the third residues of one first and second
  std::vector<double> shifted;                      // short-range: shifted dihedrals
  std::vector<double> exposure, whole_radius, area, radius;  // solvent, by residue index
  std::vector<Vec3> centre, calpha;                 // solvent, by residue index
  std::vector<int> occluders;                       // solvent: the partners of one sphere that may occlude it
  std::vector<double> occluder_dist, occluder_radius;  // solvent: each occluder's distance and whole-residue radius
  std::vector<double> occluder_added, occluder_factor;  // solvent: each occluder's buried area and exposure factor
  std::vector<double> partner_radius;               // solvent: whole-residue radius widened, by residue index
  std::vector<double> donor_reach;                  // hydrogen bonds: C-alpha reach of each donor
  std::vector<int> triplet_index;                   // triplet: table index of the triplet at each residue
  std::vector<std::uint8_t> triplet_kind;           // triplet: cut-off kind of the triplet at each residue
  std::array<std::vector<int>, 5> triplet_partner_starts;  // triplet: second-triplet starts by first kind
  std::vector<std::uint32_t> within_sums;           // triplet: packed cut-off counts by partner residue
  std::array<std::vector<std::uint32_t>, 3> within_rows;  // triplet: packed counts of three residues' pairs
  std::vector<int> segment_of, strand_residues;     // packing: helix segment by residue, strand residues
  SparseRows<std::uint8_t> ladder_marks;            // packing: pairs of a strand ladder step
  std::vector<ResidueRun> helix_runs, strand_runs;  // packing: helix and strand segments
  std::vector<ResiduePairDistance> contacts;        // packing: helix-strand contacts
  std::vector<ResiduePairDistance> contacts_in_order;  // packing: the same by helix residue
  std::vector<int> contact_slots;                   // packing: where each helix residue's contacts go
};

// Distance and unit vector from side-chain point a to side-chain point b.
inline SideChainPair side_chain_pair_of(const Vec3& a, const Vec3& b) {
  const Vec3 v{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {d, {v[0] / d, v[1] / d, v[2] / d}};
}

struct WorkArrays {
  int n = 0;
  std::vector<Vec3> sc_dir_;          // n
  std::vector<double> ca_angle_;      // n
  std::vector<double> ca_dihedral_;   // n
  std::vector<Vec3> amide_h_;         // n
  std::vector<Vec3> ca_point_;        // n: the C-alphas the pair distances were taken from
  std::vector<Vec3> sc_point_;        // n: side-chain points (C-beta, C-alpha of glycine)
  SparseRows<double> ca_pairs_;        // C-alpha distance, i < j
  SparseRows<double> ca_near_;         // the same pairs from both ends: row i holds (i, j) for every j != i
  SparseRows<SideChainPair> sc_pairs_; // side-chain distance and direction, i < j
  SparseRows<std::int32_t> sheet_pairs_;
  // Reach within which sc_pairs_ holds every pair (infinite: all pairs).
  double sc_reach = sc_pair_reach_fixed;
  // True once ca_pairs_ holds every pair of this structure within
  // ca_pair_reach (the preparation fills it only for the terms that read it).
  bool ca_pairs_complete = false;
  // True once ca_near_ holds the pairs of ca_pairs_ from both ends (filled
  // with them by the preparation).
  bool ca_near_complete = false;
  // Lists and buffers of the neighbour searches, reused by each search of
  // the preparation (and by the terms that search, hence mutable: they read
  // the prepared arrays but may overwrite these lists). One WorkArrays per
  // thread, so the reuse is never shared.
  mutable NeighbourLists neighbours;
  // The preparation's partners of one residue that pass the squared-distance
  // tests: C-alpha partners with their squared distance, side-chain ones.
  std::vector<std::int32_t> ca_kept, sc_kept;
  std::vector<double> ca_kept_squared;
  SecondaryBuffers secondary;
  // The terms' own arrays (mutable like the search lists: the terms read the
  // prepared arrays through a const WorkArrays but fill these).
  mutable TermBuffers term_buffers;

  WorkArrays() = default;
  explicit WorkArrays(int n_residues) { allocate(n_residues); }

  // Sizes the arrays for n residues; the pair tables start empty.
  void allocate(int n_residues) {
    n = n_residues;
    const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
    for (auto* v : {&sc_dir_, &amide_h_, &ca_point_, &sc_point_})
      if (v->size() < m) v->resize(m);
    for (auto* v : {&ca_angle_, &ca_dihedral_})
      if (v->size() < m) v->resize(m);
    ca_pairs_.reset(n);
    ca_pairs_complete = false;
    ca_near_.reset(n);
    ca_near_complete = false;
    sc_pairs_.reset(n);
    sheet_pairs_.reset(n);
  }

  // The held partners j > i of residue i, ascending.
  std::span<const SparseRows<double>::Entry> ca_partners(int i) const { return ca_pairs_.row(i); }
  // Every held partner j != i of residue i, ascending, with the C-alpha
  // distance; meaningful when ca_near_complete.
  std::span<const SparseRows<double>::Entry> ca_near(int i) const { return ca_near_.row(i); }
  std::span<const SparseRows<SideChainPair>::Entry> sc_partners(int i) const { return sc_pairs_.row(i); }
  std::span<const SparseRows<std::int32_t>::Entry> sheet_partners(int i) const { return sheet_pairs_.row(i); }

  double& ca_dist(int i, int j) { return ca_pairs_.at(i, j); }
  double ca_dist(int i, int j) const {
    if (const double* d = ca_pairs_.find(i, j)) return *d;
    const Vec3 &a = ca_point_[index(i)], &b = ca_point_[index(j)];
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  double& sc_dist(int i, int j) { return sc_pairs_.at(i, j).dist; }
  double sc_dist(int i, int j) const {
    if (const SideChainPair* p = sc_pairs_.find(i, j)) return p->dist;
    return side_chain_pair(i, j).dist;
  }
  Vec3& sc_unit(int i, int j) { return sc_pairs_.at(i, j).unit; }
  Vec3 sc_unit(int i, int j) const {
    if (const SideChainPair* p = sc_pairs_.find(i, j)) return p->unit;
    return side_chain_pair(i, j).unit;
  }
  std::int32_t& sheet_pair(int i, int j) { return sheet_pairs_.at(i, j); }
  std::int32_t sheet_pair(int i, int j) const {
    const std::int32_t* v = sheet_pairs_.find(i, j);
    return v != nullptr ? *v : 0;
  }
  Vec3& sc_dir(int i) { return sc_dir_[index(i)]; }
  const Vec3& sc_dir(int i) const { return sc_dir_[index(i)]; }
  double& ca_angle(int i) { return ca_angle_[index(i)]; }
  double ca_angle(int i) const { return ca_angle_[index(i)]; }
  double& ca_dihedral(int i) { return ca_dihedral_[index(i)]; }
  double ca_dihedral(int i) const { return ca_dihedral_[index(i)]; }
  Vec3& amide_h(int i) { return amide_h_[index(i)]; }
  const Vec3& amide_h(int i) const { return amide_h_[index(i)]; }
  Vec3& ca_point(int i) { return ca_point_[index(i)]; }
  Vec3& sc_point(int i) { return sc_point_[index(i)]; }
  const Vec3& sc_point(int i) const { return sc_point_[index(i)]; }

  // Distance and unit vector from the side-chain point of i to that of j,
  // worked out as the preparation does.
  SideChainPair side_chain_pair(int i, int j) const {
    return side_chain_pair_of(sc_point_[index(i)], sc_point_[index(j)]);
  }

 private:
  static std::size_t index(int i) { return static_cast<std::size_t>(i - 1); }
};

}  // namespace cg
