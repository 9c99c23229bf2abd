#include "geometry/dssp_ca.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/neighbour_grid.hpp"
#include "geometry/primitives.hpp"

namespace cg {
namespace {

// The preparation's C-alpha pairs reach at least as far as the prefilter.
static_assert(hbond_ca_prefilter <= ca_pair_reach);

bool has_amide_h(const Structure& residues, int i) { return i != 1 && residues(i).type != type_pro; }

// turn_angle is acos(cosine) / pi_single * 180: it reaches the cut-off at
// the cosine of cut-off / 180 * pi_single. Widened by one part in a billion
// of that angle (about 1e-7 degrees) on each side, these cosines bound the
// cosines whose angle could round to either side of the cut-off: the
// rounding of acos, the division and the product is a few units in the
// last place (about 1e-14 degrees).
const double cosine_surely_beyond = std::cos(hbond_angle_cutoff / 180.0 * pi_single * (1.0 + 1e-9));
const double cosine_surely_within = std::cos(hbond_angle_cutoff / 180.0 * pi_single * (1.0 - 1e-9));

// Whether turn_angle(a, b, c) > hbond_angle_cutoff. Only a cosine close to
// the cut-off's takes the arc cosine; the others are decided by the
// cosine, computed exactly as turn_angle computes it (the clamp to +-1
// changes no answer: both bounds lie near 0). A cosine that is not a
// number passes neither bound and takes turn_angle's own comparison.
bool beyond_hbond_angle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = difference(b, a), v = difference(c, b);
  const double cosine = dot(u, v) / std::sqrt(dot(v, v) * dot(u, u));
  if (cosine < cosine_surely_beyond) return true;
  if (cosine > cosine_surely_within) return false;
  return turn_angle(a, b, c) > hbond_angle_cutoff;
}

}  // namespace

void geometric_hbond(const Vec3& c, const Vec3& o, const Vec3& n_atom, const Vec3& h, std::int32_t& hb,
                     double& d_no, double& ang) {
  hb = 0;
  d_no = point_distance(o, n_atom);
  if (d_no > hbond_no_cutoff) return;
  const double d_ho = point_distance(o, h);
  if (d_ho > hbond_ho_cutoff) return;
  ang = turn_angle(c, o, n_atom);
  if (ang > hbond_angle_cutoff) return;
  // The second angle is only tested: no arc cosine unless it is close.
  if (beyond_hbond_angle(n_atom, h, o)) return;
  hb = 1;
}

bool hbond_geometry_passes(const Vec3& c, const Vec3& o, const Vec3& n_atom, const Vec3& h) {
  return !(point_distance(o, n_atom) > hbond_no_cutoff) && !(point_distance(o, h) > hbond_ho_cutoff) &&
         !beyond_hbond_angle(c, o, n_atom) && !beyond_hbond_angle(n_atom, h, o);
}

std::vector<std::uint8_t> chain_starts(const Structure& residues, bool break_test) {
  std::vector<std::uint8_t> f;
  chain_starts(residues, break_test, f);
  return f;
}

void chain_starts(const Structure& residues, bool break_test, std::vector<std::uint8_t>& f) {
  const int n = residues.size();
  f.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  if (n < 1) return;
  if (break_test) {
    for (int i = 2; i <= n; ++i)
      f[i] = point_distance(residues(i).atom(slot_n), residues(i - 1).atom(slot_c)) > peptide_break ? 1 : 0;
  }
  f[1] = 1;
}

PairFlags ca_hbond_matrix(const Structure& residues, const WorkArrays& work,
                          const std::vector<std::uint8_t>& f) {
  PairFlags hb;
  std::vector<SparseRows<std::uint8_t>::Cell> bonds;
  ca_hbond_matrix(residues, work, f, hb, bonds);
  return hb;
}

void ca_hbond_matrix(const Structure& residues, const WorkArrays& work, const std::vector<std::uint8_t>& f,
                     PairFlags& hb, std::vector<SparseRows<std::uint8_t>::Cell>& bonds) {
  const int n = residues.size();
  bonds.clear();
  // The pair i < j, its C-alphas within the prefilter distance. Its bonds
  // are listed as found and put in the table at the end: taken in
  // increasing i, then j, each row's bonds come in increasing column.
  // An O-N pair whose squared distance exceeds 4.0^2 is beyond the O-N
  // cut-off (3.7 A) by far more than any rounding: no bond, and neither
  // the square root nor the call. A distance that is not a number fails
  // the comparison and gets the full test.
  constexpr double no_far_squared = 4.0 * 4.0;
  static_assert(hbond_no_cutoff < 4.0);
  const auto bonded = [&](const Residue& acceptor, const Residue& donor, const Vec3& h) {
    const Vec3 on = difference(donor.atom(slot_n), acceptor.atom(slot_o));
    if (dot(on, on) > no_far_squared) return false;
    return hbond_geometry_passes(acceptor.atom(slot_c), acceptor.atom(slot_o), donor.atom(slot_n), h);
  };
  const auto test_pair = [&](int i, int j) {
    const Residue& ri = residues(i);
    const Residue& rj = residues(j);
    // Acceptor i, donor j: never the next residue (its N-H points away).
    if (j != i + 1 && f[j] == 0 && has_amide_h(residues, j) && bonded(ri, rj, work.amide_h(j)))
      bonds.push_back({i, j, 1});
    // Acceptor j, donor i: tested for the next residue too. Residue n has
    // no C or O.
    if (f[i] == 0 && i != 1 && j != n && has_amide_h(residues, i) && bonded(rj, ri, work.amide_h(i)))
      bonds.push_back({j, i, 1});
  };
  // Pairs in increasing i, then j. The preparation's C-alpha pairs, when
  // held, are a superset with the same distances (point_distance of CA(i), CA(j)):
  // no second search.
  if (work.ca_pairs_complete && work.ca_pairs_.size() == n) {
    for (int i = 1; i <= n - 1; ++i)
      for_each_kept_column(
          work.ca_partners(i), [](double d) { return d <= hbond_ca_prefilter; }, [&](int j) { test_pair(i, j); });
  } else {
    std::vector<Vec3> ca(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) ca[static_cast<std::size_t>(i - 1)] = residues(i).atom(slot_ca);
    NeighbourLists near;
    find_neighbours(ca, 0, n - 1, ca, 0, n - 2, hbond_ca_prefilter, near, true);
    for (int i = 1; i <= n - 1; ++i) {
      for (const int k : near[i - 1]) {
        const int j = k + 1;
        if (j <= i) continue;
        if (!(point_distance(residues(i).atom(slot_ca), residues(j).atom(slot_ca)) <= hbond_ca_prefilter)) continue;
        test_pair(i, j);
      }
    }
  }
  hb.n = n;
  hb.cells.assign_by_row(n, bonds);
}

std::string letters_from_hbonds(int n, const PairFlags& hb, const std::vector<std::uint8_t>& f,
                                const std::function<void(int, int, std::int32_t)>& set_pair) {
  SecondaryBuffers buffers;
  std::string letters;
  letters_from_hbonds(n, hb, f, set_pair, buffers, letters);
  return letters;
}

void letters_from_hbonds(int n, const PairFlags& hb, const std::vector<std::uint8_t>& f,
                         const std::function<void(int, int, std::int32_t)>& set_pair, SecondaryBuffers& buffers,
                         std::string& letters) {
  letters.assign(static_cast<std::size_t>(std::max(n, 0)), 'L');
  auto s = [&](int i) -> char& { return letters[static_cast<std::size_t>(i - 1)]; };

  // The helix rules ask for the bond from i to i + t at every residue: one
  // pass over the bonds marks them all, in place of a search of row i each.
  std::array<std::vector<std::uint8_t>, 3>& turns = buffers.turns;
  for (std::vector<std::uint8_t>& marks : turns) marks.assign(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
  for (int a = 1; a <= n; ++a)
    for (const auto& bond : hb.cells.row(a)) {
      const int t = bond.col - a;
      if (bond.value == 1 && t >= 3 && t <= 5) turns[static_cast<std::size_t>(t - 3)][static_cast<std::size_t>(a)] = 1;
    }
  const auto turn_at = [&](int t, int i) { return turns[static_cast<std::size_t>(t - 3)][static_cast<std::size_t>(i)] == 1; };

  // 4-turn helices: two consecutive turns start a run, each further turn
  // extends it by one residue.
  bool run = false;
  for (int i = 2; i <= n - 4; ++i) {
    if (run) {
      if (turn_at(4, i))
        s(i + 3) = 'H';
      else
        run = false;
    } else if (turn_at(4, i - 1) && turn_at(4, i)) {
      s(i) = s(i + 1) = s(i + 2) = s(i + 3) = 'H';
      run = true;
    }
  }

  // Bridges: 1 parallel, 2 antiparallel (replacing a parallel one). Every
  // bridge (i, j) needs a bond from acceptor i-1 or i to donor j or j+1, so
  // only those j are tested, in increasing order.
  const auto open = [&](int i) { return s(i) != 'H' && f[static_cast<std::size_t>(i)] == 0; };
  PairFlags& br = buffers.bridges;
  br.reset(n);
  std::vector<int>& partners = buffers.partners;
  for (int i = 2; i <= n - 3; ++i) {
    if (!open(i)) continue;
    partners.clear();
    for (int a = i - 1; a <= i; ++a)
      for (const auto& bond : hb.cells.row(a))
        if (bond.value == 1) {
          partners.push_back(bond.col);
          partners.push_back(bond.col - 1);
        }
    std::sort(partners.begin(), partners.end());
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    for (int j : partners) {
      if (j < i + 2 || j > n - 1 || !open(j)) continue;
      if ((hb(i - 1, j) == 1 && hb(j, i + 1) == 1) || (hb(j - 1, i) == 1 && hb(i, j + 1) == 1)) br(i, j) = 1;
      if ((hb(i, j) == 1 && hb(j, i) == 1) || (hb(i - 1, j + 1) == 1 && hb(j - 1, i + 1) == 1)) br(i, j) = 2;
    }
  }

  // Ladders: two consecutive bridges of one kind. A later pair in loop order
  // overwrites the pairing an earlier one wrote.
  for (int i = 2; i <= n - 3; ++i) {
    if (!open(i)) continue;
    // Bridges are only read here: a read through a const table makes no
    // cell, so the row being walked stays where it is.
    const PairFlags& bridges = br;
    for (const auto& bridge : bridges.cells.row(i)) {
      const int j = bridge.col;
      if (!open(j)) continue;
      if (bridge.value == 1 && bridges(i + 1, j + 1) == 1) {
        s(i) = s(j) = s(i + 1) = s(j + 1) = 'S';
        if (hb(j, i + 1) == 1) {
          set_pair(i, j, -1);
          set_pair(i + 1, j + 1, 1);
        } else if (hb(i, j + 1) == 1) {
          set_pair(i, j, 1);
          set_pair(i + 1, j + 1, -1);
        }
      }
      if (bridge.value == 2 && bridges(i + 1, j - 1) == 2) {
        s(i) = s(j) = s(i + 1) = s(j - 1) = 'S';
        if (hb(i, j) == 1 && hb(j, i) == 1) {
          set_pair(i, j, 2);
          set_pair(i + 1, j - 1, -2);
        } else if (hb(j - 1, i + 1) == 1 && hb(i + 1, j - 1) == 1) {
          set_pair(i, j, -2);
          set_pair(i + 1, j - 1, 2);
        }
      }
    }
  }

  // 3- and 5-turn helices: a run starts only at an "L" residue and, while
  // it lasts, only extends over "L" residues.
  const auto turn_helices = [&](int turn) {
    bool flag = false;
    for (int i = 2; i <= n - turn; ++i) {
      if (!flag && s(i) != 'L') continue;
      if (flag && s(i + turn - 1) != 'L') continue;
      if (flag) {
        if (turn_at(turn, i))
          s(i + turn - 1) = 'H';
        else
          flag = false;
      } else if (turn_at(turn, i - 1) && turn_at(turn, i)) {
        for (int r = i; r <= i + turn - 1; ++r) s(r) = 'H';
        flag = true;
      }
    }
  };
  turn_helices(3);
  turn_helices(5);
}

std::string ss_from_hbonds(int n, const PairFlags& hb, const std::vector<std::uint8_t>& f, WorkArrays& work) {
  work.sheet_pairs_.reset(n);
  std::string letters;
  letters_from_hbonds(n, hb, f, [&work](int i, int j, std::int32_t v) { work.sheet_pair(i, j) = v; },
                      work.secondary, letters);
  return letters;
}

void dssp_ca(Structure& residues, WorkArrays& work, bool break_test) {
  const int n = residues.size();
  if (n < 1) return;
  SecondaryBuffers& b = work.secondary;
  chain_starts(residues, break_test, b.chain_start);
  ca_hbond_matrix(residues, work, b.chain_start, b.hbonds, b.bonds);
  work.sheet_pairs_.reset(n);
  letters_from_hbonds(n, b.hbonds, b.chain_start,
                      [&work](int i, int j, std::int32_t v) { work.sheet_pair(i, j) = v; }, b, b.letters);
  for (int i = 1; i <= n; ++i) residues(i).ss = b.letters[static_cast<std::size_t>(i - 1)];
}

}  // namespace cg
