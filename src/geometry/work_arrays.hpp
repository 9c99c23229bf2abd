// WorkArrays: the eight arrays that the per-structure preparation fills and
// the energy terms read, for one evaluation of one structure.
//
// Indices are 1-based as in the loops that use them. The pair arrays hold
// n x n elements; (i, j) is stored at (i-1)*n + (j-1), so that the inner loop
// over j of every pair scan walks memory in order. Memory is not cleared on
// allocation: the preparation writes what the enabled terms read, and pages
// that are never written are never touched (a large structure with only
// a few terms enabled costs little). allocate() keeps the buffers when they are
// large enough, so one WorkArrays reused over a batch of structures costs one
// allocation for the largest of them instead of fresh pages for every one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/vec3.hpp"

namespace cg {

struct WorkArrays {
  int n = 0;
  std::unique_ptr<double[]> ca_dist_;          // n x n
  std::unique_ptr<double[]> sc_dist_;          // n x n
  std::unique_ptr<Vec3[]> sc_dir_;             // n
  std::unique_ptr<Vec3[]> sc_unit_;            // n x n
  std::unique_ptr<double[]> ca_angle_;         // n
  std::unique_ptr<double[]> ca_dihedral_;      // n
  std::unique_ptr<Vec3[]> amide_h_;            // n
  std::unique_ptr<std::int32_t[]> sheet_pair_;  // n x n

  WorkArrays() = default;
  explicit WorkArrays(int n_residues) { allocate(n_residues); }

  void allocate(int n_residues) {
    n = n_residues;
    const std::size_t m = static_cast<std::size_t>(n), mm = m * m;
    if (m <= residue_capacity_ && mm <= pair_capacity_) return;
    residue_capacity_ = m;
    pair_capacity_ = mm;
    ca_dist_ = std::make_unique_for_overwrite<double[]>(mm);
    sc_dist_ = std::make_unique_for_overwrite<double[]>(mm);
    sc_dir_ = std::make_unique_for_overwrite<Vec3[]>(m);
    sc_unit_ = std::make_unique_for_overwrite<Vec3[]>(mm);
    ca_angle_ = std::make_unique_for_overwrite<double[]>(m);
    ca_dihedral_ = std::make_unique_for_overwrite<double[]>(m);
    amide_h_ = std::make_unique_for_overwrite<Vec3[]>(m);
    sheet_pair_ = std::make_unique_for_overwrite<std::int32_t[]>(mm);
  }

  std::size_t residue_capacity_ = 0;
  std::size_t pair_capacity_ = 0;

  std::size_t pair(int i, int j) const {
    return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j - 1);
  }

  double& ca_dist(int i, int j) { return ca_dist_[pair(i, j)]; }
  double ca_dist(int i, int j) const { return ca_dist_[pair(i, j)]; }
  double& sc_dist(int i, int j) { return sc_dist_[pair(i, j)]; }
  double sc_dist(int i, int j) const { return sc_dist_[pair(i, j)]; }
  Vec3& sc_unit(int i, int j) { return sc_unit_[pair(i, j)]; }
  const Vec3& sc_unit(int i, int j) const { return sc_unit_[pair(i, j)]; }
  std::int32_t& sheet_pair(int i, int j) { return sheet_pair_[pair(i, j)]; }
  std::int32_t sheet_pair(int i, int j) const { return sheet_pair_[pair(i, j)]; }
  Vec3& sc_dir(int i) { return sc_dir_[i - 1]; }
  const Vec3& sc_dir(int i) const { return sc_dir_[i - 1]; }
  double& ca_angle(int i) { return ca_angle_[i - 1]; }
  double ca_angle(int i) const { return ca_angle_[i - 1]; }
  double& ca_dihedral(int i) { return ca_dihedral_[i - 1]; }
  double ca_dihedral(int i) const { return ca_dihedral_[i - 1]; }
  Vec3& amide_h(int i) { return amide_h_[i - 1]; }
  const Vec3& amide_h(int i) const { return amide_h_[i - 1]; }
};

}  // namespace cg
