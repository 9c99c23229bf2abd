#include "toolkit/dssp_full.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/primitives.hpp"

namespace cg {

using namespace dssp_const;

void if_hbond(int /*n*/, const ResidueArray& residues, int a, int d, std::int32_t& hb) {
  hb = 0;
  if (d < 2) return;  // no preceding carbonyl to place the hydrogen from
  if (residues(d).res_type == type_pro) return;  // no amide hydrogen

  const Vec3& c_prev = residues(d - 1).atom(slot_c);
  const Vec3& o_prev = residues(d - 1).atom(slot_o);
  const Vec3& n_d = residues(d).atom(slot_n);
  const double len = cal_dis(o_prev, c_prev);
  Vec3 h;
  for (int k = 0; k < 3; ++k) h[k] = n_d[k] + nh_length * ((c_prev[k] - o_prev[k]) / len);

  const Vec3& c_a = residues(a).atom(slot_c);
  const Vec3& o_a = residues(a).atom(slot_o);
  const double r_on = cal_dis(o_a, n_d);
  const double r_ch = cal_dis(c_a, h);
  const double r_oh = cal_dis(o_a, h);
  const double r_cn = cal_dis(c_a, n_d);
  double energy;
  if (r_on <= min_distance || r_ch <= min_distance || r_oh <= min_distance || r_cn <= min_distance)
    energy = energy_clash;
  else
    energy = energy_factor * (1.0 / r_on + 1.0 / r_ch - 1.0 / r_oh - 1.0 / r_cn) + energy_offset;
  if (energy_clash < energy && energy < energy_bond) hb = 1;
}

void if_hbond_baker(const Vec3& c, const Vec3& o, const Vec3& n_atom, const Vec3& h,
                    std::int32_t& hb, double& d_no, double& ang) {
  hb = 0;
  d_no = cal_dis(o, n_atom);
  if (d_no > baker_no) return;
  const double d_ho = cal_dis(o, h);
  if (d_ho > baker_ho) return;
  ang = cal_ang(c, o, n_atom);
  if (ang > baker_angle) return;
  const double a2 = cal_ang(n_atom, h, o);
  if (a2 > baker_angle) return;
  hb = 1;
}

void dssp(int n, ResidueArray& residues, SquareMatrix<std::int32_t>& pairing, bool break_test) {
  if (n <= 0) return;
  if (pairing.n < n) throw std::invalid_argument("dssp: pairing matrix smaller than the chain");
  auto atom = [&](int i, int slot) -> const Vec3& { return residues(i).atom(slot); };

  // 1. Chain starts: no residue before them donates or bridges across.
  std::vector<int> f_store(n + 1, 0);
  auto f = [&](int i) -> int& { return f_store[i]; };
  if (break_test)
    for (int i = 2; i <= n; ++i) f(i) = cal_dis(atom(i - 1, slot_c), atom(i, slot_n)) > peptide_break ? 1 : 0;
  f(1) = 1;

  // 2. Hydrogen bonds hb(acceptor, donor); the diagonal stays 0.
  SquareMatrix<std::uint8_t> hb(n, 0);
  for (int i = 1; i <= n - 1; ++i)
    for (int j = i + 1; j <= n; ++j) {
      hb(i, j) = 0;
      hb(j, i) = 0;
      if (cal_dis(atom(i, slot_ca), atom(j, slot_ca)) <= ca_prefilter) {
        std::int32_t bond = 0;
        if (j != i + 1 && f(j) == 0) {
          if_hbond(n, residues, i, j, bond);
          hb(i, j) = static_cast<std::uint8_t>(bond);
        }
        if (f(i) == 0) {
          if_hbond(n, residues, j, i, bond);
          hb(j, i) = static_cast<std::uint8_t>(bond);
        }
      }
    }
  auto bond = [&](int a, int d) { return hb(a, d) == 1; };

  // 3. Everything starts as loop.
  std::string s_store(static_cast<std::size_t>(n) + 1, 'L');
  auto s = [&](int i) -> char& { return s_store[i]; };

  // 4. 4-turn helices: two consecutive turns start a run, each further turn
  // extends it by one residue.
  bool run = false;
  for (int i = 2; i <= n - 4; ++i) {
    if (run) {
      if (bond(i, i + 4))
        s(i + 3) = 'H';
      else
        run = false;
    } else if (bond(i - 1, i + 3) && bond(i, i + 4)) {
      s(i) = s(i + 1) = s(i + 2) = s(i + 3) = 'H';
      run = true;
    }
  }

  // 5. Bridges: 1 parallel, 2 antiparallel.
  SquareMatrix<std::uint8_t> br(n, 0);
  auto bridge_candidate = [&](int i) { return s(i) != 'H' && f(i) == 0; };
  for (int i = 2; i <= n - 3; ++i) {
    if (!bridge_candidate(i)) continue;
    for (int j = i + 2; j <= n - 1; ++j) {
      if (!bridge_candidate(j)) continue;
      if ((bond(i - 1, j) && bond(j, i + 1)) || (bond(j - 1, i) && bond(i, j + 1))) br(i, j) = 1;
      if ((bond(i, j) && bond(j, i)) || (bond(i - 1, j + 1) && bond(j - 1, i + 1))) br(i, j) = 2;
    }
  }

  // 6. Ladders: two consecutive bridges of one kind make strand residues.
  for (int i = 2; i <= n - 3; ++i) {
    if (!bridge_candidate(i)) continue;
    for (int j = i + 2; j <= n - 1; ++j) {
      if (!bridge_candidate(j)) continue;
      if (br(i, j) == 1 && br(i + 1, j + 1) == 1) {
        s(i) = s(j) = s(i + 1) = s(j + 1) = 'S';
        if (bond(j, i + 1)) {
          pairing(i, j) = -1;
          pairing(i + 1, j + 1) = 1;
        } else if (bond(i, j + 1)) {
          pairing(i, j) = 1;
          pairing(i + 1, j + 1) = -1;
        }
      }
      if (br(i, j) == 2 && br(i + 1, j - 1) == 2) {
        s(i) = s(j) = s(i + 1) = s(j - 1) = 'S';
        if (bond(i, j) && bond(j, i)) {
          pairing(i, j) = 2;
          pairing(i + 1, j - 1) = -2;
        } else if (bond(j - 1, i + 1) && bond(i + 1, j - 1)) {
          pairing(i, j) = -2;
          pairing(i + 1, j - 1) = 2;
        }
      }
    }
  }

  // 7, 8. 3- and 5-turn helices start only at loop residues; a running
  // helix waits over residues that already carry a letter.
  auto turn_helices = [&](int turn) {
    const int last = turn - 1;  // offset of the residue an extension marks
    bool running = false;
    for (int i = 2; i <= n - turn; ++i) {
      if (!running && s(i) != 'L') continue;
      if (running && s(i + last) != 'L') continue;
      if (running) {
        if (bond(i, i + turn))
          s(i + last) = 'H';
        else
          running = false;
      } else if (bond(i - 1, i + turn - 1) && bond(i, i + turn)) {
        for (int k = i; k <= i + last; ++k) s(k) = 'H';
        running = true;
      }
    }
  };
  turn_helices(3);
  turn_helices(5);

  // 9. Letters into the records.
  for (int i = 1; i <= n; ++i) residues(i).ss = s(i);
}

}  // namespace cg
