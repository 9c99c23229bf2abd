/*
 * Assigns full-atom secondary structure to residues 1..n. dssp runs electrostatic_hbond in both
 * acceptor-donor directions on every pair of residues whose C-alpha atoms lie within ca_prefilter,
 * and keeps only the bonds it finds in a PairFlags table. That table and the chain starts go to
 * letters_from_hbonds, which returns one letter per residue and writes ladder cells of pairing
 * through the callback. baker_hubbard_hbond is a separate geometric test that dssp does not call.
 */
#include "toolkit/dssp_full.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/dssp_ca.hpp"
#include "geometry/primitives.hpp"

namespace cg {

using namespace dssp_const;

void electrostatic_hbond(const Structure& residues, int a, int d, std::int32_t& hb) {
  hb = 0;
  if (d < 2) return;  // no preceding carbonyl to place the hydrogen from
  if (residues(d).type == type_pro) return;  // no amide hydrogen

  const Vec3& c_prev = residues(d - 1).atom(slot_c);
  const Vec3& o_prev = residues(d - 1).atom(slot_o);
  const Vec3& n_d = residues(d).atom(slot_n);
  const double len = point_distance(o_prev, c_prev);
  Vec3 h;
  // The hydrogen sits nh_length from N along the unit vector from the preceding O to its C.
  for (int k = 0; k < 3; ++k) h[k] = n_d[k] + nh_length * ((c_prev[k] - o_prev[k]) / len);

  const Vec3& c_a = residues(a).atom(slot_c);
  const Vec3& o_a = residues(a).atom(slot_o);
  const double r_on = point_distance(o_a, n_d);
  const double r_ch = point_distance(c_a, h);
  const double r_oh = point_distance(o_a, h);
  const double r_cn = point_distance(c_a, n_d);
  double energy;
  // Example, in 0.001 kcal/mol: r_on 2.9, r_ch 3.2, r_oh 1.9 and r_cn 3.9 give 27888 * (0.345 +
  // 0.313 - 0.526 - 0.256) + 0.5, about -3500, which lies inside the window and so is a bond; a
  // clash scores -9900, which the strict test below excludes.
  if (r_on <= min_distance || r_ch <= min_distance || r_oh <= min_distance || r_cn <= min_distance)
    energy = energy_clash;
  else
    energy = energy_factor * (1.0 / r_on + 1.0 / r_ch - 1.0 / r_oh - 1.0 / r_cn) + energy_offset;
  if (energy_clash < energy && energy < energy_bond) hb = 1;
}

void baker_hubbard_hbond(const Vec3& c, const Vec3& o, const Vec3& n_atom, const Vec3& h,
                         std::int32_t& hb, double& d_no, double& ang) {
  hb = 0;
  d_no = point_distance(o, n_atom);
  if (d_no > baker_no) return;
  const double d_ho = point_distance(o, h);
  if (d_ho > baker_ho) return;
  ang = turn_angle(c, o, n_atom);
  if (ang > baker_angle) return;
  const double a2 = turn_angle(n_atom, h, o);
  if (a2 > baker_angle) return;
  hb = 1;
}

void dssp(Structure& residues, SquareMatrix<std::int32_t>& pairing, bool break_test) {
  const int n = residues.size();
  if (n <= 0) return;
  if (pairing.n < n) throw std::invalid_argument("dssp: pairing matrix smaller than the chain");
  auto atom = [&](int i, int slot) -> const Vec3& { return residues(i).atom(slot); };

  // Chain starts: no residue before them donates or bridges across.
  const std::vector<std::uint8_t> f = chain_starts(residues, break_test);

  // Hydrogen bonds hb(acceptor, donor) by the electrostatic test; only bonds
  // are written (every other cell reads 0).
  PairFlags hb(n);
  for (int i = 1; i <= n - 1; ++i)
    for (int j = i + 1; j <= n; ++j) {
      if (point_distance(atom(i, slot_ca), atom(j, slot_ca)) <= ca_prefilter) {
        std::int32_t bond = 0;
        // With i as acceptor and j as donor, the next residue is skipped, and so is a donor that
        // starts a chain.
        if (j != i + 1 && f[j] == 0) {
          electrostatic_hbond(residues, i, j, bond);
          if (bond != 0) hb(i, j) = static_cast<std::uint8_t>(bond);
        }
        // With i as donor and j as acceptor there is no neighbour exclusion, so residue i donating
        // to i + 1 is tested.
        if (f[i] == 0) {
          electrostatic_hbond(residues, j, i, bond);
          if (bond != 0) hb(j, i) = static_cast<std::uint8_t>(bond);
        }
      }
    }

  // Helices, bridges, ladders: the passes the C-alpha assignment uses too.
  const std::string letters =
      letters_from_hbonds(n, hb, f, [&pairing](int i, int j, std::int32_t v) { pairing(i, j) = v; });
  // letters is 0-based and residues are 1-based.
  for (int i = 1; i <= n; ++i) residues(i).ss = letters[static_cast<std::size_t>(i - 1)];
}

}  // namespace cg
