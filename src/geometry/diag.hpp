// Selected eigenvalues and orthonormal eigenvectors of a real symmetric
// matrix held in packed form: Householder tridiagonalisation, bisection on
// Sturm counts and inverse iteration with one refinement pass.
#pragma once
#include <span>
#include <vector>

namespace cg {

// Numerical constants of the eigen-solver. eps and huge are the solver's own
// working values (not the machine's); the others are derived from them as
// named.
namespace diag_const {
inline constexpr double eps = 2.22045e-16;   // relative precision
inline constexpr double huge = 4.49423e307;  // largest magnitude
// 1000/huge: matrix-is-zero test, zero Sturm pivot, smallest usable divisor
// in the factorisation, absolute bisection width.
inline constexpr double zero_threshold = 1000.0 / huge;
// eps^2/100: a Householder step is skipped when the sum of squares below the
// first off-diagonal element is smaller.
inline constexpr double skip_threshold = eps * eps / 100.0;
// 100*eps^2: smaller pivots are replaced by it in back substitution.
inline constexpr double pivot_floor = 100.0 * (eps * eps);
// huge*pivot_floor/1000: back substitution rescales the vector when a
// numerator exceeds it, so no division by the floor can overflow.
inline constexpr double rescale_threshold = huge * pivot_floor / 1000.0;
// 100*eps: scaled eigenvalues closer than this belong to one cluster.
inline constexpr double cluster_tolerance = 100.0 * eps;
// eps/100: eigenvector components smaller in magnitude are set to 0.
inline constexpr double component_floor = eps / 100.0;
// 1/eps: relative bisection width.
inline constexpr double inv_eps = 1.0 / eps;
// Pseudo-random start vectors for clustered eigenvalues: a multiplicative
// congruential sequence modulo 2^23, restarted at 2^23 - 3 on every call.
inline constexpr long long random_modulus = 8388608;    // 2^23
inline constexpr double random_half_range = 4194304.0;  // 2^22
inline constexpr long long random_multiplier = 4099;
inline constexpr long long random_seed = 8388605;  // 2^23 - 3
}  // namespace diag_const

// Work storage of symmetric_eigenpairs_in_place, one vector per quantity, each of N+1 doubles
// addressed from 1: the tridiagonal diagonal d, off-diagonal e and its
// squares e2, the Householder vector w and product p, the diagonals u, q, r
// of the factored shifted matrix, the multipliers m and the iteration vector x.
struct DiagWork {
  std::vector<double> d, e, e2, w, p, u, q, r, m, x;
  explicit DiagWork(int n);
};

// Index of A(i, j), i <= j, in a packed upper triangle of order n (0-based
// storage position of the 1-based element).
inline int packed_index(int n, int i, int j) { return (i - 1) * (2 * n - i + 2) / 2 + (j - i); }

// a: packed upper triangle of order n, overwritten with the scaled reduced
// matrix and the reflection vectors. Eigenpairs offset+1 .. offset+count
// (ascending) go to ev(1..count) and to the columns of vec (n x count,
// column-major, column k for ev(k)). ev holds n entries.
void symmetric_eigenpairs_in_place(int n, std::span<double> a, int count, std::span<double> vec, DiagWork& work,
           std::span<double> ev, int offset);

// Works on a copy of the packed matrix a, which is left unchanged; first is
// the number of the first eigenpair wanted (1 = the smallest).
void symmetric_eigenpairs(int n, std::span<const double> a, int first, int count, std::span<double> ev,
                          std::span<double> vec);

}  // namespace cg
