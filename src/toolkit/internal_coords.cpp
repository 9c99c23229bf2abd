/*
 * Fills the backbone dihedrals, treating residues 1..n as one unbroken chain: phi(i) uses C(i-1)
 * and psi(i) uses N(i+1).
 */
#include "toolkit/internal_coords.hpp"

#include <cmath>

#include "geometry/primitives.hpp"

namespace cg {

void internal_coordinates(Structure& residues) {
  const int n = residues.size();
  if (n <= 0) return;
  auto atom = [&](int i, int slot) -> const Vec3& { return residues(i).atom(slot); };
  residues(1).phi = 0.0;
  residues(n).psi = 0.0;
  for (int i = 2; i <= n; ++i) {
    Residue& r = residues(i);
    r.phi = dihedral(atom(i - 1, slot_c), atom(i, slot_n), atom(i, slot_ca), atom(i, slot_c));
    if (r.type == type_pro) {
      // Only prolines get a cis test; omega is the CA-C-N-CA dihedral across the preceding peptide
      // bond.
      const double omega = dihedral(atom(i - 1, slot_ca), atom(i - 1, slot_c), atom(i, slot_n), atom(i, slot_ca));
      r.cis_peptide = std::fabs(omega) < cis_omega_limit;
    } else {
      r.cis_peptide = false;
    }
  }
  for (int i = 1; i <= n - 1; ++i)
    residues(i).psi = dihedral(atom(i, slot_n), atom(i, slot_ca), atom(i, slot_c), atom(i + 1, slot_n));
}

}  // namespace cg
