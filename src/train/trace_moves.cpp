// Moves on C-alpha traces that the decoy generator is built from: internal
// coordinates and the rebuild from them, bond-length restoration, clash
// relief, crankshaft rotations, and the gap closing and template models.
#include "train/trace_moves.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/primitives.hpp"
#include "train/break_mask.hpp"

namespace cg {
namespace {

// Bond angle at b, radians.
double bond_angle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = normalized(difference(a, b)), v = normalized(difference(c, b));
  return std::acos(std::clamp(dot(u, v), -1.0, 1.0));
}

// Places d bonded to c at length l, bond angle theta (b-c-d) and torsion phi
// (a-b-c-d).
Vec3 place(const Vec3& a, const Vec3& b, const Vec3& c, double l, double theta, double phi) {
  const Vec3 bc = normalized(difference(c, b));
  const Vec3 n = normalized(crossnew(difference(b, a), bc));
  const Vec3 m = crossnew(n, bc);
  const double d2[3] = {-l * std::cos(theta), l * std::sin(theta) * std::cos(phi),
                        l * std::sin(theta) * std::sin(phi)};
  Vec3 d;
  for (int x = 0; x < 3; ++x) d[x] = c[x] + bc[x] * d2[0] + m[x] * d2[1] + n[x] * d2[2];
  return d;
}
}  // namespace

double torsion(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) {
  const Vec3 b1 = difference(p2, p1), b2 = difference(p3, p2), b3 = difference(p4, p3);
  const Vec3 n1 = crossnew(b1, b2), n2 = crossnew(b2, b3);
  const Vec3 m1 = crossnew(n1, normalized(b2));
  return -std::atan2(dot(m1, n2), dot(n1, n2));
}

InternalCoords internal_of(const std::vector<Vec3>& ca) {
  const int n = static_cast<int>(ca.size());
  InternalCoords ic;
  ic.length.assign(n, 0.0);
  ic.angle.assign(n, 0.0);
  ic.torsion.assign(n, 0.0);
  for (int i = 3; i < n; ++i) {
    ic.length[i] = point_distance(ca[i - 1], ca[i]);
    ic.angle[i] = bond_angle(ca[i - 2], ca[i - 1], ca[i]);
    ic.torsion[i] = torsion(ca[i - 3], ca[i - 2], ca[i - 1], ca[i]);
  }
  return ic;
}

std::vector<Vec3> rebuild(const std::vector<Vec3>& ca, const InternalCoords& ic) {
  std::vector<Vec3> out(ca.begin(), ca.begin() + std::min<std::size_t>(3, ca.size()));
  for (std::size_t i = 3; i < ca.size(); ++i)
    out.push_back(place(out[i - 3], out[i - 2], out[i - 1], ic.length[i], ic.angle[i], ic.torsion[i]));
  return out;
}

namespace {

// Moves the two atoms of every link toward its length `bond[i]` (link
// i-1..i), sweep after sweep, until no link is off by 0.01 A or `sweeps`
// are done. Returns the largest error of the last sweep.
double restore_bonds(std::vector<Vec3>& ca, const std::vector<double>& bond, int sweeps) {
  const int n = static_cast<int>(ca.size());
  double worst = 0.0;
  for (int it = 0; it < sweeps; ++it) {
    worst = 0.0;
    for (int i = 1; i < n; ++i) {
      const Vec3 d = difference(ca[i], ca[i - 1]);
      const double len = std::sqrt(dot(d, d));
      const double err = len - bond[i];
      worst = std::max(worst, std::abs(err));
      const double f = len > 0 ? 0.5 * err / len : 0.0;
      for (int x = 0; x < 3; ++x) {
        ca[i - 1][x] += f * d[x];
        ca[i][x] -= f * d[x];
      }
    }
    if (worst < 0.01) break;
  }
  return worst;
}

}  // namespace

// Pushes apart C-alpha pairs (three or more apart in sequence) closer than
// `clash` and restores the bond lengths, alternately, until both hold.
// Returns false when that does not settle.
bool relieve_clashes(std::vector<Vec3>& ca, const std::vector<double>& bond, double clash) {
  const int n = static_cast<int>(ca.size());
  bool bonds_ok = true;
  for (int pass = 0; pass < 200; ++pass) {
    bool moved = false;
    for (int i = 0; i < n; ++i)
      for (int j = i + 3; j < n; ++j) {
        const Vec3 d = difference(ca[j], ca[i]);
        const double len = std::sqrt(dot(d, d));
        if (len >= clash || len == 0.0) continue;
        const double push = 0.5 * (clash - len + 0.02) / len;
        for (int x = 0; x < 3; ++x) {
          ca[i][x] -= push * d[x];
          ca[j][x] += push * d[x];
        }
        moved = true;
      }
    // Done when a scan after the last bond restoration finds no clash.
    if (!moved && bonds_ok) return true;
    bonds_ok = restore_bonds(ca, bond, 20) < 0.05;
  }
  return false;
}

double radius_of_gyration(const std::vector<Vec3>& ca) {
  Vec3 c{0, 0, 0};
  for (const Vec3& p : ca)
    for (int x = 0; x < 3; ++x) c[x] += p[x] / static_cast<double>(ca.size());
  double s = 0.0;
  for (const Vec3& p : ca) s += dot(difference(p, c), difference(p, c));
  return ca.empty() ? 0.0 : std::sqrt(s / static_cast<double>(ca.size()));
}

namespace {

// A C-alpha step of a trans peptide.
constexpr double ca_step = 3.8;

}  // namespace

// Rotates atoms lo+1 .. hi-1 about the axis through atoms lo and hi (a
// crankshaft move: every bond length and every other atom stay put).
void crankshaft(std::vector<Vec3>& ca, int lo, int hi, double angle) {
  const Vec3 k = normalized(difference(ca[hi], ca[lo]));
  const double c = std::cos(angle), s = std::sin(angle);
  for (int i = lo + 1; i < hi; ++i) {
    const Vec3 v = difference(ca[i], ca[lo]);
    const Vec3 kv = crossnew(k, v);
    const double kd = dot(k, v);
    for (int x = 0; x < 3; ++x) ca[i][x] = ca[lo][x] + v[x] * c + kv[x] * s + k[x] * kd * (1.0 - c);
  }
}

std::vector<Vec3> close_gaps(std::vector<Vec3> pos, const std::vector<char>& known) {
  const int n = static_cast<int>(pos.size());
  int first = -1, last = -1, n_known = 0;
  Vec3 centre{0, 0, 0};
  for (int i = 0; i < n; ++i) {
    if (!known[i]) continue;
    if (first < 0) first = i;
    last = i;
    ++n_known;
    for (int x = 0; x < 3; ++x) centre[x] += pos[i][x];
  }
  if (first < 0) return {};
  for (int x = 0; x < 3; ++x) centre[x] /= n_known;
  for (int prev = first, i = first + 1; i <= last; ++i) {
    if (!known[i]) continue;
    const int gap = i - prev - 1;
    if (gap > 0) {
      const Vec3 p0 = pos[prev], p1 = pos[i];
      const Vec3 axis = difference(p1, p0);
      const double span = std::sqrt(dot(axis, axis));
      const double path = ca_step * (gap + 1);
      const double bulge = span < path ? 0.5 * std::sqrt(path * path - span * span) : 0.0;
      Vec3 out;
      for (int x = 0; x < 3; ++x) out[x] = 0.5 * (p0[x] + p1[x]) - centre[x];
      if (span > 1e-9) {
        const double along = dot(out, axis) / (span * span);
        for (int x = 0; x < 3; ++x) out[x] -= along * axis[x];
      }
      if (dot(out, out) < 1e-12)
        out = std::abs(axis[0]) < 0.9 * span ? crossnew(axis, Vec3{1, 0, 0}) : crossnew(axis, Vec3{0, 1, 0});
      if (dot(out, out) < 1e-12) out = {1, 0, 0};
      out = normalized(out);
      for (int k = 1; k <= gap; ++k) {
        const double t = static_cast<double>(k) / (gap + 1);
        const double lift = std::sin(3.141592653589793 * t) * bulge;
        for (int x = 0; x < 3; ++x) pos[prev + k][x] = p0[x] + t * axis[x] + lift * out[x];
      }
    }
    prev = i;
  }
  // Ends continue from the last three placed atoms as helical turns of
  // eleven residues joined by three-residue kinks (a compact, protein-like
  // stub rather than a rod), or straight when fewer than three are placed.
  constexpr double deg = 3.141592653589793 / 180.0;
  auto extend = [&](int to, int step, int k) {
    const int a = to + 3 * step, b = to + 2 * step, c = to + step;
    const bool helical = k % 14 < 11;
    if (a >= 0 && a < n && (known[a] || (a >= first && a <= last))) {
      pos[to] = place(pos[a], pos[b], pos[c], ca_step, (helical ? 91.0 : 110.0) * deg,
                      (helical ? 50.0 : -120.0) * deg);
      return;
    }
    Vec3 dir{1, 0, 0};
    if (b >= 0 && b < n && (known[b] || (b >= first && b <= last))) {
      const Vec3 d = difference(pos[c], pos[b]);
      if (dot(d, d) > 1e-12) dir = normalized(d);
    }
    for (int x = 0; x < 3; ++x) pos[to][x] = pos[c][x] + ca_step * dir[x];
  };
  for (int i = first - 1; i >= 0; --i) extend(i, 1, first - 1 - i);
  for (int i = last + 1; i < n; ++i) extend(i, -1, i - last - 1);
  std::vector<double> bond(n, ca_step);
  restore_bonds(pos, bond, 500);
  relieve_clashes(pos, bond, 3.5);
  return pos;
}

std::vector<Vec3> template_model(int n, const std::vector<int>& partner, const std::vector<Vec3>& templ) {
  std::vector<Vec3> pos(n, Vec3{0, 0, 0});
  std::vector<char> known(n, 0);
  const int nt = static_cast<int>(templ.size());
  int first = -1, last = -1, prev = -1;
  for (int i = 0; i < n; ++i) {
    if (partner[i] < 0) continue;
    pos[i] = templ[partner[i]];
    known[i] = 1;
    if (first < 0) first = i;
    last = i;
    bool intact = prev >= 0 && i - prev > 1 && partner[i] - partner[prev] == i - prev;
    for (int j = intact ? partner[prev] : 0; intact && j < partner[i]; ++j)
      intact = point_distance(templ[j], templ[j + 1]) <= ca_break_distance;
    if (intact)
      for (int k = 1; k < i - prev; ++k) {
        pos[prev + k] = templ[partner[prev] + k];
        known[prev + k] = 1;
      }
    prev = i;
  }
  if (first < 0) return {};
  // A few template atoms past the aligned ends carry the chain on; beyond
  // that, or across a break of the template, the loop rule takes over.
  constexpr int end_overhang = 5;
  auto linked = [&](int j, int k) { return point_distance(templ[j], templ[k]) <= ca_break_distance; };
  for (int k = 1; k <= std::min(first, end_overhang) && partner[first] - k >= 0; ++k) {
    if (!linked(partner[first] - k, partner[first] - k + 1)) break;
    pos[first - k] = templ[partner[first] - k];
    known[first - k] = 1;
  }
  for (int k = 1; k <= end_overhang && last + k < n && partner[last] + k < nt; ++k) {
    if (!linked(partner[last] + k - 1, partner[last] + k)) break;
    pos[last + k] = templ[partner[last] + k];
    known[last + k] = 1;
  }
  return close_gaps(pos, known);
}
}  // namespace cg
