#include "geometry/prepare.hpp"

#include <cmath>
#include <vector>

#include "geometry/backbone.hpp"
#include "geometry/dssp_ca.hpp"
#include "geometry/primitives.hpp"

namespace cg {
namespace {

const Vec3& ca(const ResidueArray& r, int i) { return r(i).atom(slot_ca); }


}  // namespace

void reset_non_ca_atoms(int n, ResidueArray& residues) {
  for (int i = 1; i <= n; ++i) {
    Residue& r = residues(i);
    const int slots = atoms_per_res(r.res_type);
    for (int k = 1; k <= slots; ++k)
      if (k != slot_ca) r.atom(k) = {missing, missing, missing};
  }
}

void ca_angles_and_dihedrals(int n, const ResidueArray& residues, WorkArrays& work) {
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

void common_in_energy(int n, ResidueArray& residues, WorkArrays& work, const EnergyTables& tables,
                      const Weights& weights, std::ostream& messages) {
  if (n < 1) return;
  reset_non_ca_atoms(n, residues);
  ca_angles_and_dihedrals(n, residues, work);
  if (n < 3) return;  // no frame for a backbone rebuild without three C-alphas

  add_backbone(n, residues, work, tables, messages);

  if (!(weights.r_sr == 0.0 && weights.r_tri == 0.0)) {
    for (int i = 1; i <= n - 1; ++i)
      for (int j = i + 1; j <= n; ++j) work.ca_dist(i, j) = cal_dis(ca(residues, i), ca(residues, j));
  }

  if (!(weights.r_packing == 0.0 && weights.r_sr == 0.0 && weights.r_tri == 0.0))
    dssp_ca(n, residues, work, false);

  const bool need_dir = !(weights.r_pairwise == 0.0 && weights.r_3body == 0.0 && weights.r_packing == 0.0 &&
                          weights.r_sas_ca == 0.0);
  if (!need_dir) return;

  // Side-chain point of residues 1..n-1: C-beta, or C-alpha for glycine.
  std::vector<Vec3> point(static_cast<std::size_t>(n));
  auto p = [&](int i) -> Vec3& { return point[static_cast<std::size_t>(i - 1)]; };
  for (int i = 1; i <= n - 1; ++i) {
    const Residue& r = residues(i);
    if (r.res_type == type_gly) {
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

  if (weights.r_pairwise == 0.0 && weights.r_3body == 0.0 && weights.r_packing == 0.0) return;
  for (int i = 1; i <= n - 2; ++i) {
    for (int j = i + 1; j <= n - 1; ++j) {
      const Vec3 v = difference(p(j), p(i));
      const double d = std::sqrt(dot(v, v));
      work.sc_dist(i, j) = d;
      work.sc_unit(i, j) = {v[0] / d, v[1] / d, v[2] / d};
    }
  }
}

}  // namespace cg
