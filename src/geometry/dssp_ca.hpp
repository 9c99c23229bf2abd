// Secondary structure ("H", "S", "L") and strand-ladder pairing from the
// backbone rebuilt on a C-alpha trace, and the geometric hydrogen-bond test.
#pragma once
#include <cstdint>

#include "core/residue.hpp"
#include "geometry/work_arrays.hpp"

namespace cg {

// Hydrogen bond between the C=O of an acceptor and the N-H of a donor.
// d_no is always written; ang only when both distance tests pass.
void if_hbond_ca(const Vec3& c, const Vec3& o, const Vec3& n_atom, const Vec3& h, std::int32_t& hb,
                 double& d_no, double& ang);

// Writes work.sheet_pair (all n x n) and the ss letter of residues(1..n).
void dssp_ca(int n, ResidueArray& residues, WorkArrays& work, bool break_test);

}  // namespace cg
