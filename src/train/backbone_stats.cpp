/*
 * Turns real chains into reference geometry for the backbone tables. collect_backbone_samples runs
 * the rebuild's preparation on the bare C-alpha trace to find each peptide unit's row and local
 * frame. It then appends the frame coordinates of N(i+1), O(i), a placed amide H and C(i) to that
 * row's trans or cis list, and may be called once per chain into one shared BackboneSamples.
 * fill_backbone_tables reduces every row by mean or median. When a row's pool stays under
 * min_row_samples it backs off to the neighbouring dihedral bins, then to the dihedral bin over
 * all span bins, then to a per-kind global value.
 */
#include "train/backbone_stats.hpp"

#include <algorithm>
#include <cmath>

#include "energy/weights.hpp"
#include "geometry/backbone.hpp"
#include "geometry/prepare.hpp"
#include "geometry/primitives.hpp"
#include "geometry/work_arrays.hpp"
#include "train/break_mask.hpp"

namespace cg {
namespace {

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Writes the components of p - origin along the frame's x, y and z axes to out[0..2]; callers pass
// &s[0], &s[3], &s[6] and &s[9] so one sample holds four points in record order.
void to_frame(const Frame& f, const Vec3& origin, const Vec3& p, double* out) {
  const Vec3 v = sub(p, origin);
  out[0] = dot(v, f.x);
  out[1] = dot(v, f.y);
  out[2] = dot(v, f.z);
}

// Reduces each of the 12 components separately, so one result may mix values from different
// samples; callers only pass non-empty pools, so the mean never divides by zero.
UnitSample reduce(std::vector<const UnitSample*>& pool, RowStatistic statistic) {
  UnitSample r{};
  if (statistic == RowStatistic::mean) {
    for (const UnitSample* s : pool)
      for (int k = 0; k < 12; ++k) r[k] += (*s)[k];
    for (int k = 0; k < 12; ++k) r[k] /= static_cast<double>(pool.size());
    return r;
  }
  std::vector<double> v(pool.size());
  for (int k = 0; k < 12; ++k) {
    for (std::size_t m = 0; m < pool.size(); ++m) v[m] = (*pool[m])[k];
    // For an even count nth_element leaves only values not above v[mid] before it, so their
    // maximum is the lower middle: for 4, 1, 3, 2, mid is 2, v[2] is 3, the lower is 2, and the
    // median is 2.5.
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(mid), v.end());
    double med = v[mid];
    if (v.size() % 2 == 0) {
      const double lower = *std::max_element(v.begin(), v.begin() + static_cast<long>(mid));
      med = 0.5 * (med + lower);
    }
    r[k] = med;
  }
  return r;
}

// Maps a and b in 1..10 and c in 1..36 to rows 1..3600, with c varying fastest: (1,1,1) gives 1,
// (2,3,5) gives 437, (10,10,36) gives 3600.
int row_index(int a, int b, int c) { return (a - 1) * 360 + (b - 1) * 36 + c; }

}  // namespace

void collect_backbone_samples(const Chain& chain, BackboneSamples& samples) {
  const int n = chain.size();
  // Chains under four residues return at once and add nothing, not even to units_skipped.
  if (n < 4) return;
  // Rows and frames exactly as the rebuild picks them: the preparation with
  // every term switched off computes the C-alpha dihedrals of the bare trace
  // (the backbone tables play no part in them).
  Structure residues = trace_residues(chain.type, chain.ca);
  WorkArrays work(n);
  const Weights off = Weights::all_off();
  static const EnergyTables empty_tables;
  Diagnostics ignored;
  prepare_structure(residues, work, empty_tables, prep_needs(off), ignored);
  const PeptideUnits units = peptide_units(residues, work);

  const BreakMask mask = make_break_mask(chain.ca);
  // Unit i joins residues i and i+1; its window i-1..i+2 is clamped by clean, so at i = 1 and i =
  // n-1 only the residues present are tested.
  for (int i = 1; i <= n - 1; ++i) {
    // Only the x coordinate is compared with the missing sentinel.
    const bool atoms = chain.n_of(i + 1)[0] != missing && chain.c_of(i)[0] != missing &&
                       chain.o_of(i)[0] != missing;
    if (!mask.clean(i - 1, i + 2) || !atoms) {
      ++samples.units_skipped;
      continue;
    }
    const PeptideUnit& unit = units(i);
    const Vec3& origin = chain.ca_of(i);
    // Amide H 1.0 A from N, opposite the preceding carbonyl's C->O direction.
    const Vec3 co = sub(chain.c_of(i), chain.o_of(i));
    // Dividing by the C-O length makes the offset a unit vector; if C and O coincide the division
    // gives non-finite values, which the check below discards.
    const double lco = norm(co);
    const Vec3 h = {chain.n_of(i + 1)[0] + co[0] / lco, chain.n_of(i + 1)[1] + co[1] / lco,
                    chain.n_of(i + 1)[2] + co[2] / lco};
    UnitSample s;
    to_frame(unit.frame, origin, chain.n_of(i + 1), &s[0]);
    to_frame(unit.frame, origin, chain.o_of(i), &s[3]);
    to_frame(unit.frame, origin, h, &s[6]);
    to_frame(unit.frame, origin, chain.c_of(i), &s[9]);
    bool finite = true;
    for (double v : s) finite = finite && std::isfinite(v);
    if (!finite) {
      ++samples.units_skipped;
      continue;
    }
    // unit.row.k is 1-based and stored at k-1; the cis flag picks the second list.
    samples.rows[unit.row.cis ? 1 : 0][unit.row.k - 1].push_back(s);
    ++samples.units_used;
  }
}

BackboneFill fill_backbone_tables(const BackboneSamples& samples, RowStatistic statistic,
                                  EnergyTables& tables) {
  BackboneFill fill;
  // Global fallback per kind; cis falls back to trans when no cis unit was seen.
  std::array<UnitSample, 2> global{};
  // Trans comes first so that a cis kind without samples can copy its finished global value; with
  // no trans samples either, both globals are all zeros.
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<const UnitSample*> pool;
    for (const auto& row : samples.rows[kind])
      for (const auto& s : row) pool.push_back(&s);
    if (pool.empty() && kind == 1) {
      global[1] = global[0];
    } else if (pool.empty()) {
      global[0] = UnitSample{};
    } else {
      global[kind] = reduce(pool, statistic);
    }
  }

  for (int kind = 0; kind < 2; ++kind) {
    Table<2>& xn = kind == 0 ? tables.frame_n : tables.frame_n_cis;
    Table<2>& xo = kind == 0 ? tables.frame_o : tables.frame_o_cis;
    Table<2>& xh = kind == 0 ? tables.frame_h : tables.frame_h_cis;
    Table<2>& xc = kind == 0 ? tables.frame_c : tables.frame_c_cis;
    const auto& rows = samples.rows[kind];
    for (int a = 1; a <= 10; ++a)
      for (int b = 1; b <= 10; ++b)
        for (int c = 1; c <= 36; ++c) {
          const int k = row_index(a, b, c);
          std::vector<const UnitSample*> pool;
          RowSource source = RowSource::own;
          for (const auto& s : rows[k - 1]) pool.push_back(&s);
          // The neighbours are added to the row's own samples, not substituted for them.
          if (static_cast<int>(pool.size()) < min_row_samples) {
            // Neighbouring dihedral bins (the dihedral is periodic).
            source = RowSource::dihedral_neighbours;
            for (int dc : {-1, 1}) {
              // Wraps the dihedral bins: c = 1 with dc = -1 gives 36, and c = 36 with dc = +1
              // gives 1.
              const int c2 = (c - 1 + dc + 36) % 36 + 1;
              for (const auto& s : rows[row_index(a, b, c2) - 1]) pool.push_back(&s);
            }
          }
          if (static_cast<int>(pool.size()) < min_row_samples) {
            // The dihedral bin pooled over every span bin.
            source = RowSource::span_pooled;
            // The pool is cleared because the loop below covers all 100 span bins of dihedral bin
            // c, the row's own bin among them.
            pool.clear();
            for (int a2 = 1; a2 <= 10; ++a2)
              for (int b2 = 1; b2 <= 10; ++b2)
                for (const auto& s : rows[row_index(a2, b2, c) - 1]) pool.push_back(&s);
          }
          UnitSample r;
          if (static_cast<int>(pool.size()) < min_row_samples) {
            source = RowSource::global;
            r = global[kind];
          } else {
            r = reduce(pool, statistic);
          }
          ++fill.rows_by_source[kind][static_cast<int>(source)];
          // Table column x takes N from r[0..2], O from r[3..5], H from r[6..8] and C from
          // r[9..11].
          for (int x = 1; x <= 3; ++x) {
            xn(x, k) = r[x - 1];
            xo(x, k) = r[3 + x - 1];
            xh(x, k) = r[6 + x - 1];
            xc(x, k) = r[9 + x - 1];
          }
        }
  }
  return fill;
}

std::string to_string(RowStatistic s) { return s == RowStatistic::mean ? "mean" : "median"; }

}  // namespace cg
