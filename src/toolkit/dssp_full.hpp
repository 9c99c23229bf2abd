// Full-atom secondary structure ("H", "S", "L") and strand-ladder pairing
// from the backbone atoms read from a file, with the electrostatic
// hydrogen-bond energy test, and a second, geometric hydrogen-bond test.
#pragma once
#include <cstdint>

#include "core/structure.hpp"
#include "toolkit/square_matrix.hpp"

namespace cg {

namespace dssp_const {
inline constexpr double peptide_break = 2.5;   // C(i-1)-N(i), angstrom, break test only
inline constexpr double ca_prefilter = 9.0;    // CA-CA, pairs tested for hydrogen bonds
inline constexpr double nh_length = 1.0;       // N-H bond length placing the amide H
// 0.42 e * 0.20 e * 332 kcal.A/(mol.e^2), in 0.001 kcal/mol: the partial
// charges of the C=O and N-H dipoles and the electrostatic factor.
inline constexpr double energy_factor = 27888.0;
inline constexpr double energy_offset = 0.5;
inline constexpr double min_distance = 0.5;        // closer atoms give energy_clash
inline constexpr double energy_clash = -9900.0;    // lower end of the bond window (excluded)
inline constexpr double energy_bond = -500.0;      // upper end of the bond window (excluded)
inline constexpr double baker_no = 3.5;            // N-O cut-off of baker_hubbard_hbond
inline constexpr double baker_ho = 2.700000047683716;  // H-O cut-off (2.7 in single precision)
inline constexpr double baker_angle = 90.0;        // deviation cut-off, degrees, both angles
}  // namespace dssp_const

// Hydrogen bond from the N-H of donor residue d to the C=O of acceptor
// residue a, by the electrostatic energy with the amide H placed 1.0 A from
// N opposite the preceding carbonyl's C->O direction. Prolines never donate;
// a donor without a preceding residue (d < 2) does not either.
void electrostatic_hbond(const Structure& residues, int a, int d, std::int32_t& hb);

// Geometric test between the C=O of an acceptor and the N-H of a donor.
// d_no is always written; ang only when both distance tests pass.
void baker_hubbard_hbond(const Vec3& c, const Vec3& o, const Vec3& n_atom, const Vec3& h,
                         std::int32_t& hb, double& d_no, double& ang);

// Letters of residues(1..n) from turn and bridge patterns of the hydrogen
// bonds; writes only the ladder elements of `pairing` (n x n), leaving the
// rest as the caller set them (pairing.n >= n). With break_test, a C(i-1)-N(i) gap over 2.5 A
// starts a new chain (its first residue neither donates nor bridges).
void dssp(Structure& residues, SquareMatrix<std::int32_t>& pairing, bool break_test);

}  // namespace cg
