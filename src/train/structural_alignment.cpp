/*
 * Superposes, aligns and scores C-alpha traces by TM-score. kabsch finds the least-squares rigid
 * motion from the top eigenvector of a 4x4 quaternion matrix, which top_eigenvector computes by
 * Jacobi rotations. paired_tm_score repeats such fits from sliding fragment seeds to maximise the
 * TM-score of points that are already paired by index. align_structures builds start alignments (a
 * gapless register and a dp_align alignment of trace_letters strings). It then alternates
 * superposition with distance-scored realignment until the TM-score stops rising. Every loop runs
 * in a fixed order with bounded iterations.
 */
#include "train/structural_alignment.hpp"

#include <algorithm>
#include <cmath>

namespace cg {
namespace {

double sq_dist(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Eigenvector of the largest eigenvalue of a symmetric 4x4 matrix, by cyclic
// Jacobi rotations (a fixed number of sweeps at most, fixed order).
std::array<double, 4> top_eigenvector(double m[4][4]) {
  // v accumulates the rotations, so its columns end as eigenvectors of the input matrix, while m
  // itself is driven toward a diagonal that holds the eigenvalues.
  double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += m[p][q] * m[p][q];
    // Stops once the squared off-diagonal sum is negligible; otherwise at most 50 sweeps run.
    if (off < 1e-22) break;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) {
        // Skipping entries that are already zero keeps the division by 2 m[p][q] in theta away
        // from zero.
        if (std::abs(m[p][q]) < 1e-300) continue;
        // t is the smaller-magnitude root of t^2 + 2 theta t - 1 = 0, the tangent of the angle
        // that zeroes m[p][q]. This choice keeps the rotation angle within 45 degrees.
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        // The column pass and then the row pass apply the rotation on both sides of m, so m stays
        // symmetric.
        for (int k = 0; k < 4; ++k) {
          const double mkp = m[k][p], mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        for (int k = 0; k < 4; ++k) {
          const double mpk = m[p][k], mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  // The diagonal now holds the eigenvalues. The column of v at the largest one is returned, and
  // ties go to the lower index.
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (m[k][k] > m[best][best]) best = k;
  return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

// Global alignment maximising the summed score with a penalty for opening a
// gap (none for end gaps or for extending): score(i, j) for a[i] with b[j].
template <class Score>
std::vector<int> dp_align(int na, int nb, double gap_open, const Score& score) {
  // h[i*w + j] is the best score for aligning the first i residues of a with the first j of b, and
  // from records the move that reached each cell. Row 0 and column 0 score zero and point up or
  // left, so leading end gaps are free.
  const std::size_t w = static_cast<std::size_t>(nb) + 1;
  std::vector<double> h((static_cast<std::size_t>(na) + 1) * w, 0.0);
  std::vector<char> from((static_cast<std::size_t>(na) + 1) * w, 0);  // 0 diagonal, 1 up, 2 left
  for (int i = 1; i <= na; ++i) from[i * w] = 1;
  for (int j = 1; j <= nb; ++j) from[j] = 2;
  for (int i = 1; i <= na; ++i)
    for (int j = 1; j <= nb; ++j) {
      const std::size_t c = i * w + j;
      const double diag = h[c - w - 1] + score(i - 1, j - 1);
      double up = h[c - w], left = h[c - 1];
      // The opening penalty applies only when the neighbouring cell was reached diagonally, so a
      // run of gaps pays once, and a gap that follows a gap in the other direction also pays
      // nothing. It is waived in the last row and last column, so trailing end gaps are free.
      if (from[c - w] == 0 && i < na && j < nb) up += gap_open;
      if (from[c - 1] == 0 && i < na && j < nb) left += gap_open;
      // Ties prefer the diagonal, then up, which fixes the choice among equal-scoring alignments.
      if (diag >= up && diag >= left) {
        h[c] = diag;
        from[c] = 0;
      } else if (up >= left) {
        h[c] = up;
        from[c] = 1;
      } else {
        h[c] = left;
        from[c] = 2;
      }
    }
  // The traceback from the bottom-right corner stores b's index for each aligned a position, with
  // -1 for a gap. Positions left once either index reaches 0 stay unaligned.
  std::vector<int> partner(na, -1);
  int i = na, j = nb;
  while (i > 0 && j > 0) {
    const char f = from[i * w + j];
    if (f == 0) {
      partner[i - 1] = j - 1;
      --i;
      --j;
    } else if (f == 1) {
      --i;
    } else {
      --j;
    }
  }
  return partner;
}

// TM-score of the pairs of an alignment, and the motion, normalised by the
// length of a.
double alignment_tm(const std::vector<Vec3>& a, const std::vector<Vec3>& b, const std::vector<int>& partner,
                    RigidMotion& motion, int shortest_seed) {
  // Fewer than three aligned pairs score 0. The score is normalised by a's full length, so
  // unaligned residues of a lower it.
  std::vector<Vec3> fa, fb;
  for (std::size_t i = 0; i < partner.size(); ++i)
    if (partner[i] >= 0) {
      fa.push_back(a[i]);
      fb.push_back(b[partner[i]]);
    }
  if (fa.size() < 3) return 0.0;
  return paired_tm_score(fa, fb, static_cast<int>(a.size()), &motion, shortest_seed);
}

}  // namespace

Vec3 RigidMotion::apply(const Vec3& x) const {
  Vec3 y;
  for (int r = 0; r < 3; ++r) y[r] = rotation[r][0] * x[0] + rotation[r][1] * x[1] + rotation[r][2] * x[2] + shift[r];
  return y;
}

// Only the first min(size) points are paired, and an empty input returns a default-constructed
// motion.
RigidMotion kabsch(const std::vector<Vec3>& fixed, const std::vector<Vec3>& mobile) {
  RigidMotion m;
  const std::size_t n = std::min(fixed.size(), mobile.size());
  if (n == 0) return m;
  Vec3 cf{0, 0, 0}, cm{0, 0, 0};
  for (std::size_t k = 0; k < n; ++k)
    for (int x = 0; x < 3; ++x) {
      cf[x] += fixed[k][x];
      cm[x] += mobile[k][x];
    }
  for (int x = 0; x < 3; ++x) {
    cf[x] /= static_cast<double>(n);
    cm[x] /= static_cast<double>(n);
  }
  // s is the cross-covariance of the centred mobile and fixed points. q is the symmetric 4x4
  // matrix whose top eigenvector is the quaternion of the rotation that best carries mobile onto
  // fixed.
  double s[3][3] = {};
  for (std::size_t k = 0; k < n; ++k)
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y) s[x][y] += (mobile[k][x] - cm[x]) * (fixed[k][y] - cf[y]);
  double q[4][4] = {
      {s[0][0] + s[1][1] + s[2][2], s[1][2] - s[2][1], s[2][0] - s[0][2], s[0][1] - s[1][0]},
      {s[1][2] - s[2][1], s[0][0] - s[1][1] - s[2][2], s[0][1] + s[1][0], s[2][0] + s[0][2]},
      {s[2][0] - s[0][2], s[0][1] + s[1][0], -s[0][0] + s[1][1] - s[2][2], s[1][2] + s[2][1]},
      {s[0][1] - s[1][0], s[2][0] + s[0][2], s[1][2] + s[2][1], -s[0][0] - s[1][1] + s[2][2]}};
  const auto e = top_eigenvector(q);
  const double q0 = e[0], q1 = e[1], q2 = e[2], q3 = e[3];
  // Dividing by nn normalises the quaternion, so r is a rotation even when the eigenvector is not
  // of unit length. A zero vector falls back to the identity matrix.
  const double nn = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
  const double r[3][3] = {{q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3, 2 * (q1 * q2 - q0 * q3), 2 * (q1 * q3 + q0 * q2)},
                          {2 * (q1 * q2 + q0 * q3), q0 * q0 - q1 * q1 + q2 * q2 - q3 * q3, 2 * (q2 * q3 - q0 * q1)},
                          {2 * (q1 * q3 - q0 * q2), 2 * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3}};
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) m.rotation[x][y] = nn > 0 ? r[x][y] / nn : (x == y ? 1.0 : 0.0);
  // The shift moves the rotated centroid of mobile onto the centroid of fixed.
  for (int x = 0; x < 3; ++x)
    m.shift[x] = cf[x] - (m.rotation[x][0] * cm[0] + m.rotation[x][1] * cm[1] + m.rotation[x][2] * cm[2]);
  return m;
}

// Residue i gets 'H' or 'E' when all six C-alpha distances in the window i-2 to i+2 lie within dh
// or ds of the listed values. The helix test runs first. Other residues, and the two at each end,
// stay '-'.
std::vector<char> trace_letters(const std::vector<Vec3>& ca) {
  const int n = static_cast<int>(ca.size());
  std::vector<char> ss(n, '-');
  for (int i = 2; i + 2 < n; ++i) {
    const double d13 = std::sqrt(sq_dist(ca[i - 2], ca[i])), d14 = std::sqrt(sq_dist(ca[i - 2], ca[i + 1]));
    const double d15 = std::sqrt(sq_dist(ca[i - 2], ca[i + 2])), d24 = std::sqrt(sq_dist(ca[i - 1], ca[i + 1]));
    const double d25 = std::sqrt(sq_dist(ca[i - 1], ca[i + 2])), d35 = std::sqrt(sq_dist(ca[i], ca[i + 2]));
    const double dh = 2.1, ds = 1.42;
    if (std::abs(d15 - 6.37) < dh && std::abs(d14 - 5.18) < dh && std::abs(d25 - 5.18) < dh &&
        std::abs(d13 - 5.45) < dh && std::abs(d24 - 5.45) < dh && std::abs(d35 - 5.45) < dh)
      ss[i] = 'H';
    else if (std::abs(d15 - 13.0) < ds && std::abs(d14 - 10.4) < ds && std::abs(d25 - 10.4) < ds &&
             std::abs(d13 - 6.1) < ds && std::abs(d24 - 6.1) < ds && std::abs(d35 - 6.1) < ds)
      ss[i] = 'E';
  }
  return ss;
}

// d0 = 1.24 cbrt(L - 15) - 1.8, floored at 0.5. For example, L = 100 gives 1.24 * 4.397 - 1.8,
// about 3.65, and every L up to 21 gets 0.5.
double tm_d0(int length) {
  const double d0 = length > 15 ? 1.24 * std::cbrt(length - 15.0) - 1.8 : 0.5;
  return std::max(d0, 0.5);
}

double paired_tm_score(const std::vector<Vec3>& fixed, const std::vector<Vec3>& mobile, int norm_length,
                       RigidMotion* best, int shortest_seed) {
  const int n = static_cast<int>(std::min(fixed.size(), mobile.size()));
  // Points are paired by index, and only the first min(size) of each list count.
  if (n < 3 || norm_length <= 0) return 0.0;
  const double d0 = tm_d0(norm_length);
  const double d0_sq = d0 * d0;
  // Pairs closer than this after a superposition seed the next one.
  const double search_cut = std::max(d0, 4.5);
  double best_tm = -1.0;
  RigidMotion best_motion;
  std::vector<Vec3> sel_f, sel_m;
  // Sums 1 / (1 + d^2 / d0^2) over all n pairs under motion m and collects the indices within cut,
  // which seed the next fit. The sum is divided by norm_length, so n exactly matched points with n
  // = norm_length score 1.
  auto score = [&](const RigidMotion& m, double cut, std::vector<int>& chosen) {
    double tm = 0.0;
    chosen.clear();
    for (int k = 0; k < n; ++k) {
      const double d2 = sq_dist(fixed[k], m.apply(mobile[k]));
      tm += 1.0 / (1.0 + d2 / d0_sq);
      if (d2 < cut * cut) chosen.push_back(k);
    }
    return tm / norm_length;
  };
  std::vector<int> chosen, previous;
  // Seeds: fragments of length n, n/2, n/4, ... (at least 4), slid in steps
  // of half their length.
  for (int len = n; len >= std::min(n, 4); len /= 2) {
    const int step = std::max(1, len / 2);
    for (int start = 0; start + len <= n; start += step) {
      sel_f.assign(fixed.begin() + start, fixed.begin() + start + len);
      sel_m.assign(mobile.begin() + start, mobile.begin() + start + len);
      previous.clear();
      // Up to 20 rounds: fit on the current selection, score all pairs, then refit on the pairs
      // within search_cut. A round stops when fewer than three pairs are chosen or the selection
      // repeats exactly. The best motion over every round of every seed is kept.
      for (int it = 0; it < 20; ++it) {
        const RigidMotion m = kabsch(sel_f, sel_m);
        const double tm = score(m, search_cut, chosen);
        if (tm > best_tm) {
          best_tm = tm;
          best_motion = m;
        }
        if (chosen.size() < 3 || chosen == previous) break;
        previous = chosen;
        sel_f.clear();
        sel_m.clear();
        for (int k : chosen) {
          sel_f.push_back(fixed[k]);
          sel_m.push_back(mobile[k]);
        }
      }
    }
    if (len < 2 * shortest_seed) break;
  }
  // best_tm starts at -1, so the first fit always becomes the best, and the result is clamped at
  // 0.
  if (best) *best = best_motion;
  return std::max(best_tm, 0.0);
}

// The two traces are taken as paired by index, and the score is normalised by the native's length.
double tm_score(const std::vector<Vec3>& native, const std::vector<Vec3>& model) {
  return paired_tm_score(native, model, static_cast<int>(native.size()));
}

StructuralAlignment align_structures(const std::vector<Vec3>& a, const std::vector<Vec3>& b,
                                     const std::vector<int>& type_a, const std::vector<int>& type_b,
                                     const AlignmentEffort& effort) {
  // partner[i] is the index in b aligned to a[i], or -1. Traces shorter than five residues return
  // this all-gap result unchanged.
  StructuralAlignment result;
  const int na = static_cast<int>(a.size()), nb = static_cast<int>(b.size());
  result.partner.assign(na, -1);
  if (na < 5 || nb < 5) return result;
  const double d0 = tm_d0(na);
  std::vector<std::vector<int>> starts;
  // 1. The best gapless register (b[i + shift] with a[i]), judged by the
  // TM-score of one superposition on the overlap and one refinement.
  if (effort.gapless_start) {
    double best = -1.0;
    int best_shift = 0;
    // The shifts are limited so that every register overlaps by at least min_overlap. For example,
    // na = nb = 20 gives min_overlap 10 and shifts from -10 to 10.
    const int min_overlap = std::max(5, std::min(na, nb) / 2);
    std::vector<Vec3> fa, fb;
    for (int shift = -(na - min_overlap); shift <= nb - min_overlap; ++shift) {
      fa.clear();
      fb.clear();
      for (int i = 0; i < na; ++i) {
        const int j = i + shift;
        if (j < 0 || j >= nb) continue;
        fa.push_back(a[i]);
        fb.push_back(b[j]);
      }
      if (static_cast<int>(fa.size()) < min_overlap) continue;
      RigidMotion m = kabsch(fa, fb);
      double tm = 0.0;
      std::vector<Vec3> ca_, cb_;
      for (std::size_t k = 0; k < fa.size(); ++k) {
        const double d2 = sq_dist(fa[k], m.apply(fb[k]));
        tm += 1.0 / (1.0 + d2 / (d0 * d0));
        // Pairs within a squared distance of 25 seed one refit, and the better of the two sums is
        // kept. The sums are not normalised, so longer overlaps can score higher.
        if (d2 < 25.0) {
          ca_.push_back(fa[k]);
          cb_.push_back(fb[k]);
        }
      }
      if (ca_.size() >= 3) {
        m = kabsch(ca_, cb_);
        double tm2 = 0.0;
        for (std::size_t k = 0; k < fa.size(); ++k) tm2 += 1.0 / (1.0 + sq_dist(fa[k], m.apply(fb[k])) / (d0 * d0));
        tm = std::max(tm, tm2);
      }
      if (tm > best) {
        best = tm;
        best_shift = shift;
      }
    }
    std::vector<int> p(na, -1);
    for (int i = 0; i < na; ++i)
      if (i + best_shift >= 0 && i + best_shift < nb) p[i] = i + best_shift;
    starts.push_back(p);
  }
  // 2. Secondary-structure letters aligned.
  {
    const auto sa = trace_letters(a), sb = trace_letters(b);
    // Equal letters score 1, including '-' against '-', and each gap costs 1 to open.
    starts.push_back(dp_align(na, nb, -1.0, [&](int i, int j) { return sa[i] == sb[j] ? 1.0 : 0.0; }));
  }
  // Passed to paired_tm_score, where fragment halving stops after the first length below twice
  // this value. whole_seeds_only therefore keeps only seeds of at least about half the shorter
  // trace.
  const int shortest_seed = effort.whole_seeds_only ? std::max(4, std::min(na, nb) / 2) : 8;
  // Each start: superpose on its pairs, align on the distance score under
  // that superposition, repeat while the TM-score improves.
  for (const auto& start : starts) {
    std::vector<int> partner = start;
    RigidMotion motion;
    double tm = alignment_tm(a, b, partner, motion, shortest_seed);
    if (tm > result.tm) {
      result.tm = tm;
      result.partner = partner;
      result.motion = motion;
    }
    // Each round moves b by the current motion, realigns using the per-pair TM term with gap
    // opening 0.6, and refits. It stops when the alignment repeats or the score is no higher than
    // the previous round's. Otherwise partner and motion carry on from this round even when they
    // do not beat the overall best.
    for (int it = 0; it < effort.refinements; ++it) {
      std::vector<Vec3> moved(nb);
      for (int j = 0; j < nb; ++j) moved[j] = motion.apply(b[j]);
      std::vector<int> next = dp_align(na, nb, -0.6, [&](int i, int j) {
        return 1.0 / (1.0 + sq_dist(a[i], moved[j]) / (d0 * d0));
      });
      if (next == partner) break;
      RigidMotion m2;
      const double tm2 = alignment_tm(a, b, next, m2, shortest_seed);
      partner = next;
      motion = m2;
      if (tm2 > result.tm) {
        result.tm = tm2;
        result.partner = partner;
        result.motion = motion;
      } else if (tm2 <= tm) {
        break;
      }
      tm = tm2;
    }
  }
  // tm_by_b rescores the final alignment against b's length and d0. identity counts equal types
  // among aligned pairs over the shorter length, and stays 0 when either type list is empty.
  int identical = 0;
  const double d0b = tm_d0(nb);
  for (int i = 0; i < na; ++i) {
    if (result.partner[i] < 0) continue;
    result.tm_by_b += 1.0 / (1.0 + sq_dist(a[i], result.motion.apply(b[result.partner[i]])) / (d0b * d0b)) / nb;
    ++result.aligned;
    if (!type_a.empty() && !type_b.empty() && type_a[i] == type_b[result.partner[i]]) ++identical;
  }
  result.identity = static_cast<double>(identical) / std::min(na, nb);
  return result;
}

}  // namespace cg
