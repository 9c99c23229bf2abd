// Least-squares superposition of two atom sets and the RMSD of two copies of
// one protein: pair selection, the optimal proper rotation from the
// correlation matrix, and the small vector routines it is built from.
#pragma once
#include <array>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/structure.hpp"

namespace cg {

// Tolerances of the rotation fit: single-precision constants widened to
// double, the values in force.
namespace fit_const {
// 1.0e-6: below this sum of squares of the correlation matrix the rotation
// is the identity.
inline constexpr double negligible_correlation = 9.999999974752427e-7;
// 1.0e-5: singular values at or below it count as zero; a trial axis with a
// smaller squared length is replaced.
inline constexpr double zero_singular = 9.999999747378752e-6;
// 1.0e-11: normalise_or_zero sets a shorter vector (squared length) to zero.
inline constexpr double zero_length2 = 9.999999960041972e-12;
}  // namespace fit_const

// 3 x 3 matrix, column-major, addressed m(i, j) from 1.
struct Mat33 {
  std::array<double, 9> v{};
  double& operator()(int i, int j) { return v[(j - 1) * 3 + (i - 1)]; }
  double operator()(int i, int j) const { return v[(j - 1) * 3 + (i - 1)]; }
};

// One pair of the fit: index p1 into set A and p2 into set B, both from 1.
struct AtomPair {
  int p1 = 0;
  int p2 = 0;
};

// Raised by protein_rmsd for a selection method other than 1, 2 or 3; the
// message is "error select rmsd method!".
struct RmsdMethodError : std::invalid_argument {
  RmsdMethodError() : std::invalid_argument("error select rmsd method!") {}
};

// Vector helpers over v(1..n) (spans hold at least n elements).
void determinant33(const Mat33& m, double& det);
void zero_vector(std::span<double> v, int n);
void dot_product(std::span<const double> a, std::span<const double> b, int n, double& s);
// a = a + b*c
void add_scaled(std::span<double> a, std::span<const double> b, int n, double c);
// a = a - (a.b) b, for b of unit length
void orthogonalise(std::span<double> a, std::span<const double> b, int n);
// Normalises v, or sets it to zero when its squared length is negligible.
void normalise_or_zero(std::span<double> v, int n);

// Proper rotation r that best maps the centred set B onto the centred set A,
// from their correlation matrix u(i, j) = sum of a_i * b_j; sigma receives
// the signed singular values, the smallest carrying the sign of det(u).
void best_rotation(const Mat33& u, std::array<double, 3>& sigma, Mat33& r);

// Moves every atom of set B (x/y/z of nb atoms, 1-based through the pairs)
// onto set A by the rotation and translation that minimise the sum of
// squared distances over the pairs. Set A is not changed. With no pair the
// fit is undefined and B is left as it is.
void least_squares_fit(std::span<const double> xa, std::span<const double> ya, std::span<const double> za,
                       std::span<double> xb, std::span<double> yb, std::span<double> zb, int nb,
                       std::span<const AtomPair> pairs, int npair);
// Same, with the size of set A (accepted and not needed).
void least_squares_fit_sized(std::span<const double> xa, std::span<const double> ya, std::span<const double> za,
            int na, std::span<double> xb, std::span<double> yb, std::span<double> zb, int nb,
            std::span<const AtomPair> pairs, int npair);

// Whether slot `slot` of residue k (of n) is paired under the selection
// method; throws RmsdMethodError for a method other than 1, 2 or 3.
bool rmsd_selects(int method, int k, int n, int slot);

// RMSD between copies a and b of one structure (the same number of residues,
// else std::invalid_argument) over the atoms that method
// selects (1 every atom present in b, 2 slots 1-5 and only N, CA, C of the
// last residue, 3 CA only). fit == 1 superimposes b onto a first and stores
// the moved coordinates in b. With no selected pair rmsd is not-a-number
// and b is not changed. A method other than 1, 2 or 3 throws
// RmsdMethodError at the first atom present in b.
void protein_rmsd(const Structure& a, Structure& b, double& rmsd, int method,
                  int fit);

}  // namespace cg
