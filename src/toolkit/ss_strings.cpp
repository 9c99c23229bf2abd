/*
 * Assigns a helix, strand or loop letter ('H', 'S', 'L') to residues 1..n in one of two ways: from
 * the C-alpha trace, using the distances, bond angles and dihedrals that ca_descriptors computes,
 * or from phi/psi angles plus a pair-distance matrix read as hydrogen-bond contacts. Both build
 * the letters in a 1-based string that starts all loop, then mark helices, then mark strands among
 * the residues that are not helix. Both finish with smooth_ss_letters and copy the result into the
 * residues. ca_descriptors has to fill d, a and t before assign_ss_from_ca reads them.
 */
#include "toolkit/ss_strings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "geometry/primitives.hpp"

namespace cg {

using namespace ss_const;

namespace {

// Distance of a pair, or infinity (never a contact) for a partner outside
// residues 1..n: the strand patterns look one or two residues past the ends.
double pair_distance(const SquareMatrix<double>& d, int n, int i, int j) {
  // The strand tests ask for partners such as i+1, j+1 or j-2, which can fall at 0 or n+1.
  // Returning infinity makes every `< contact` test false there, so no index check is needed at
  // the call sites.
  return i >= 1 && i <= n && j >= 1 && j <= n ? d(i, j) : std::numeric_limits<double>::infinity();
}

void copy_letters(int n, const std::string& s, Structure& residues) {
  // Slot 0 of the string is never read, because letters are stored at their residue number.
  for (int i = 1; i <= n; ++i) residues(i).ss = s[i];
}

}  // namespace

void ca_descriptors(const Structure& residues, SquareMatrix<double>& d, std::span<double> a,
                    std::span<double> t) {
  const int n = residues.size();
  constexpr double pi = 3.141592653589793;
  auto ca = [&](int i) -> const Vec3& { return residues(i).atom(slot_ca); };
  for (int i = 1; i <= n - 1; ++i)
    for (int j = i + 1; j <= n; ++j) d(i, j) = point_distance(ca(i), ca(j));
  // Residue 1 and residue n get no angle, and residues 1, n-1 and n get no dihedral. They keep
  // this zero, which lies outside the helix window (90±15, -130±25) and below the 95 degree strand
  // angle.
  for (int i = 1; i <= n; ++i) a[i - 1] = t[i - 1] = 0.0;
  for (int i = 2; i <= n - 1; ++i) {
    Vec3 b1, b2;
    for (int c = 0; c < 3; ++c) {
      b1[c] = ca(i)[c] - ca(i - 1)[c];
      b2[c] = ca(i + 1)[c] - ca(i)[c];
    }
    const double dot = b1[0] * b2[0] + b1[1] * b2[1] + b1[2] * b2[2];
    const double len2 = (b1[0] * b1[0] + b1[1] * b1[1] + b1[2] * b1[2]) * (b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
    // Rounding can push the ratio slightly past ±1, and acos would then return NaN.
    const double cosine = std::clamp(dot / std::sqrt(len2), -1.0, 1.0);
    // This is the interior angle at CA(i). Straight bonds give acos(1) = 0, so a = 180.
    // Perpendicular bonds give a = 90.
    a[i - 1] = 180.0 - std::acos(cosine) / pi * 180.0;
    if (i <= n - 2) {
      const double iupac = dihedral(ca(i - 1), ca(i), ca(i + 1), ca(i + 2)) / pi * 180.0;
      // Moves the dihedral into the trans-based reference. An IUPAC value of +50 becomes -130, and
      // -170 becomes +10.
      t[i - 1] = iupac > 0.0 ? iupac - 180.0 : iupac + 180.0;
    }
  }
}

void smooth_ss_letters(int n, std::string& s) {
  // The pass works in place from left to right, so a letter changed at i is the left neighbour p
  // when i+1 is tested. For example, "SHS" becomes "SSS", and "LHS" becomes "LLS".
  for (int i = 2; i <= n - 1; ++i) {
    const char p = s[i - 1], q = s[i + 1];
    if (s[i] == 'H') {
      if (p == 'S' && q == 'S')
        s[i] = 'S';
      else if ((p == 'L' && q == 'L') || (p == 'S' && q == 'L') || (p == 'L' && q == 'S'))
        s[i] = 'L';
    } else if (s[i] == 'S') {
      if (p == 'H' && q == 'H')
        s[i] = 'H';
      else if ((p == 'L' && q == 'L') || (p == 'H' && q == 'L') || (p == 'L' && q == 'H'))
        s[i] = 'L';
    }
  }
  // For n = 1 the string has only slots 0 and 1, so s[2] would be out of range.
  if (n < 2) return;  // the end rules compare a residue with its neighbour
  if (s[1] != 'L' && s[2] == 'L') s[1] = 'L';
  if (s[n] != 'L' && s[n - 1] == 'L') s[n] = 'L';
  // Runs after the loop-neighbour rule, so an end 'S' next to 'L' is already 'L' here, and only an
  // end 'S' beside 'H' is left to clear.
  if (s[1] == 'S' && s[2] == 'H') s[1] = 'L';
  if (s[n] == 'S' && s[n - 1] == 'H') s[n] = 'L';
}

void assign_ss_from_ca(Structure& residues, const SquareMatrix<double>& d,
                       std::span<const double> a_store, std::span<const double> t_store) {
  const int n = residues.size();
  if (n <= 0) return;
  // All three inputs are read at indices up to n. Shorter inputs are rejected before anything is
  // written.
  if (d.n < n || static_cast<int>(a_store.size()) < n || static_cast<int>(t_store.size()) < n)
    throw std::invalid_argument("assign_ss_from_ca: inputs shorter than the chain");
  auto a = [&](int i) { return a_store[i - 1]; };
  auto t = [&](int i) { return t_store[i - 1]; };
  auto dist = [&](int i, int j) { return pair_distance(d, n, i, j); };
  std::string s(static_cast<std::size_t>(n) + 1, 'L');

  auto helical = [&](int k) {
    return std::fabs(a(k) - ca_helix_angle) <= ca_helix_angle_tol &&
           std::fabs(t(k) - ca_helix_dihedral) <= ca_helix_dihedral_tol;
  };
  // A helix window of four residues needs D(i,i+3) near 5.0 and all four residues helical. Because
  // of the zero ends, a window can only run from residue 2 to residue n-2.
  for (int i = 1; i <= n - 3; ++i)
    if (std::fabs(dist(i, i + 3) - ca_helix_d3) <= ca_helix_d3_tol && helical(i) &&
        helical(i + 1) && helical(i + 2) && helical(i + 3))
      s[i] = s[i + 1] = s[i + 2] = s[i + 3] = 'H';

  auto extended = [&](int i, int j) { return a(i) >= ca_strand_angle && a(j) >= ca_strand_angle; };
  // First sweep looks at the next residues, the second at the previous ones.
  for (int i = 1; i <= n - 2; ++i) {
    if (s[i] == 'H') continue;
    // A pair at least four apart counts as strand when it is in contact, a neighbouring pair is in
    // contact in either the parallel (j+1) or antiparallel (j-1) sense, and both residues are
    // extended. Residues already marked 'H' are never overwritten.
    for (int j = i + 4; j <= n; ++j) {
      if (s[j] == 'H') continue;
      if (dist(i, j) < ca_strand_contact &&
          (dist(i + 1, j + 1) < ca_strand_contact || dist(i + 1, j - 1) < ca_strand_contact) &&
          extended(i, j))
        s[i] = s[j] = 'S';
    }
  }
  for (int i = 2; i <= n - 1; ++i) {
    if (s[i] == 'H') continue;
    for (int j = i + 4; j <= n; ++j) {
      if (s[j] == 'H') continue;
      if (dist(i, j) < ca_strand_contact &&
          (dist(i - 1, j - 1) < ca_strand_contact || dist(i - 1, j + 1) < ca_strand_contact) &&
          extended(i, j))
        s[i] = s[j] = 'S';
    }
  }

  smooth_ss_letters(n, s);
  copy_letters(n, s, residues);
}

void assign_ss_from_backbone(Structure& residues, const SquareMatrix<double>& d) {
  const int n = residues.size();
  if (n <= 0) return;
  if (d.n < n) throw std::invalid_argument("assign_ss_from_backbone: distance matrix smaller than the chain");
  auto contact = [&](int i, int j) { return pair_distance(d, n, i, j) < str_contact; };
  auto window = [&](int i) {
    const Residue& r = residues(i);
    return std::fabs(r.psi + str_psi_centre) < str_window && std::fabs(r.phi + str_phi_centre) < str_window;
  };
  auto ss = [&](int i) -> char& { return residues(i).ss; };

  std::vector<int> h_store(n + 1, 0);
  auto h = [&](int i) -> int& { return h_store[i]; };
  for (int i = 1; i <= n; ++i) ss(i) = 'L';

  // The forward sweep uses each i→i+4 contact in one of two ways. If residue i+3 is already helix,
  // the run is extended by residue i+4 when that residue's angles fit. Otherwise a new
  // four-residue run is started, but only when all five residues fit.
  for (int i = 1; i <= n - 4; ++i) {
    if (!contact(i, i + 4)) continue;
    if (h(i + 3) == 1) {
      if (window(i + 4)) h(i + 4) = 1;
    } else if (window(i) && window(i + 1) && window(i + 2) && window(i + 3) && window(i + 4)) {
      h(i) = h(i + 1) = h(i + 2) = h(i + 3) = 1;
    }
  }
  // This mirrors the forward sweep using the contact from i-4 to i, so runs can also grow towards
  // the N-terminus.
  for (int i = 5; i <= n; ++i) {
    if (!contact(i - 4, i)) continue;
    if (h(i - 3) == 1) {
      if (window(i - 4)) h(i - 4) = 1;
    } else if (window(i) && window(i - 1) && window(i - 2) && window(i - 3) && window(i - 4)) {
      h(i) = h(i - 1) = h(i - 2) = h(i - 3) = 1;
    }
  }
  for (int i = 1; i <= n; ++i)
    if (h(i) == 1) ss(i) = 'H';

  // Three strand sweeps over all pairs at least four apart; letters set by
  // a sweep are seen by the later tests.
  auto sweep = [&](auto hit) {
    for (int i = 1; i <= n; ++i) {
      if (ss(i) == 'H') continue;
      for (int j = 1; j <= n; ++j) {
        if (std::abs(i - j) < 4 || ss(j) == 'H') continue;
        if (hit(i, j)) ss(i) = ss(j) = 'S';
      }
    }
  };
  sweep([&](int i, int j) {
    // Both contact(i, j) and contact(j, i) are tested because d is read in both orders and need
    // not be symmetric.
    return i != n && contact(i, j) && ((j != n && contact(j, i)) || contact(j - 2, i));
  });
  sweep([&](int i, int j) {
    return j != n && i != n && contact(j, i) && (contact(i, j) || contact(i, j + 2));
  });
  // Both outer neighbours of the pair are in contact, either as a parallel ladder (i-1,j-1 and
  // i+1,j+1) or as an antiparallel ladder (i-1,j+1 and i+1,j-1).
  sweep([&](int i, int j) {
    return i <= n - 2 && ((contact(i - 1, j - 1) && contact(i + 1, j + 1)) ||
                          (contact(i - 1, j + 1) && contact(i + 1, j - 1)));
  });

  // The letters are copied back into a 1-based string so that the same smoothing used by
  // assign_ss_from_ca applies.
  std::string s(static_cast<std::size_t>(n) + 1, 'L');
  for (int i = 1; i <= n; ++i) s[i] = ss(i);
  smooth_ss_letters(n, s);
  copy_letters(n, s, residues);
}

}  // namespace cg
