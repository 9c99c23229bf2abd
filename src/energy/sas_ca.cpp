#include "energy/sas_ca.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "geometry/neighbour_grid.hpp"
#include "geometry/primitives.hpp"

namespace cg {
namespace {

constexpr double pi = 3.141592653589793;
// Solvent probe radius: the single-precision 1.4 widened to double.
constexpr double probe = 1.399999976158142;
// Width of the outer shell of a partner sphere whose overlap counts as an
// independent occlusion; overlap deeper than this is subtracted as area.
constexpr double shell_depth = 2.5;
// A CA closer than this to a side-chain sphere centre is reported as an
// overlap: the single-precision 0.001 widened to double.
constexpr double overlap_distance = 0.0010000000474974513;
// Exposure bins are 1/20 wide; bin 20 also takes everything above 1.
constexpr double exposure_bins = 20.0;
constexpr int last_exposure_bin = 20;

bool known_type(int t) { return t >= 1 && t <= n_residue_types; }

}  // namespace

void solvent_exposure(const Structure& residues, std::vector<double>& exposure, const WorkArrays& work,
                      const EnergyTables& tables, Diagnostics& diagnostics) {
  const int n = residues.size();
  exposure.assign(static_cast<std::size_t>(n > 0 ? n : 0) + 1, 0.0);
  if (n < 3) return;
  const std::size_t m = static_cast<std::size_t>(n) + 1;
  // Per-residue spheres, indexed by residue number (entry 0 unused).
  TermBuffers& b = work.term_buffers;
  std::vector<double>&rw = b.whole_radius, &area = b.area, &radius = b.radius;
  std::vector<Vec3>& centre = b.centre;
  rw.assign(m, 0.0);
  area.assign(m, 0.0);
  radius.assign(m, 0.0);
  centre.assign(m, Vec3{0.0, 0.0, 0.0});

  for (int i = 1; i <= n; ++i) {
    const Residue& res = residues(i);
    const int t = res.type;
    // A code outside the tables has no whole-residue radius: its CA still
    // occludes within the probe radius.
    rw[i] = known_type(t) ? tables.residue_radius(t) : 0.0;
    if (has_side_chain_sphere(t) && i != 1 && i != n) {
      area[i] = tables.side_chain_area(t);
      radius[i] = std::sqrt(area[i] / 4.0 / pi);
      const Vec3& ca = res.atom(slot_ca);
      const Vec3& dir = work.sc_dir(i);
      for (int c = 0; c < 3; ++c) centre[i][c] = ca[c] + dir[c] * radius[i] * tables.side_chain_offset(t);
      exposure[i] = 1.0;
    }
  }

  // The partner scan reads every CA once per residue: keep them together.
  std::vector<Vec3>& ca = b.calpha;
  ca.resize(m);
  double rw_max = 0.0;
  for (int j = 1; j <= n; ++j) {
    ca[j] = residues(j).atom(slot_ca);
    // A not-a-number radius turns the pruning below off.
    rw_max = std::isnan(rw[j]) ? std::numeric_limits<double>::infinity() : std::max(rw_max, rw[j]);
  }

  // Partners whose squared distance exceeds reach(i)^2 are beyond every
  // overlap limit r + rw(j) + probe by far more than any rounding (1 A plus
  // one part in a million), and far from the overlap report: skipping them
  // changes nothing. A not-a-number distance or radius fails the test and
  // takes the full path.
  const auto reach_of = [&](int i) { return (radius[i] + rw_max + probe) * (1.0 + 1e-6) + 1.0; };
  // The C-alpha distance within which every partner that passes the reach
  // of sphere i lies: that reach plus the distance of the sphere centre
  // from its own C-alpha, widened by one part in a million plus 1e-6 A. Not
  // finite when a coordinate or radius is not.
  const auto candidate_reach_of = [&](int i) {
    return (reach_of(i) + point_distance(centre[i], ca[i])) * (1.0 + 1e-6) + 1e-6;
  };
  double widest = 0.0;
  double candidate_reach = 0.0;  // the largest candidate reach of any sphere
  for (int i = 2; i <= n - 1; ++i) {
    if (!has_side_chain_sphere(residues(i).type)) continue;
    const double reach = reach_of(i);
    widest = std::isfinite(reach) ? std::max(widest, reach) : std::numeric_limits<double>::infinity();
    const double around = candidate_reach_of(i);
    candidate_reach = std::isfinite(around) ? std::max(candidate_reach, around) : std::numeric_limits<double>::infinity();
  }
  // The partners of each sphere in increasing index: from the prepared
  // C-alpha pairs when they hold every pair within the candidate reach,
  // otherwise from a search of their own.
  const bool held = work.ca_near_complete && work.ca_near_.size() == n && candidate_reach <= ca_pair_reach;
  NeighbourLists& near = work.neighbours;
  if (!held) find_neighbours(ca, 1, n, centre, 2, n - 1, widest, near);

  // A partner j changes the exposure of sphere i only when the sphere
  // centre lies within c = r + rw(j) + probe of its C-alpha (or within the
  // overlap distance, far less), so that C-alpha lies within r + rw(j) +
  // probe + |centre(i) - CA(i)| of CA(i). The held partners are taken when
  // their C-alpha distance is within that sum widened by one part in a
  // million plus 1e-6 A (far above the rounding of the distances): a
  // partner beyond it fails the test against c as surely. A radius below
  // 0 is counted as 0 (which only widens the bound); one that is not a
  // number takes the partner.
  std::vector<double>& widened_radius = b.partner_radius;
  if (held) {
    widened_radius.resize(m);
    for (int j = 1; j <= n; ++j) widened_radius[j] = (rw[j] < 0 ? 0.0 : rw[j]) * (1.0 + 1e-6);
  }
  // The partners that may occlude sphere i, in increasing index: those
  // within its reach of the centre and, when taken from the held C-alpha
  // pairs, within the bound above. Which partners pass follows no pattern a
  // processor could predict, so each is written and kept or not without a
  // branch. Room for every partner of a sphere (at most every residue),
  // made once.
  std::vector<int>& occluders = b.occluders;
  occluders.resize(m);
  b.occluder_dist.resize(m);
  b.occluder_radius.resize(m);
  b.occluder_added.resize(m);
  b.occluder_factor.resize(m);
  int* const kept = occluders.data();
  const auto gather_occluders = [&](int i, double far_squared) {
    const Vec3 at = centre[i];
    const auto within_reach = [&](int j) {
      const double dx = at[0] - ca[j][0], dy = at[1] - ca[j][1], dz = at[2] - ca[j][2];
      const double dist_squared = dx * dx + dy * dy + dz * dz;
      return !(dist_squared > far_squared) & (j != i);
    };
    std::size_t count = 0;
    if (held) {
      const double own = (radius[i] + probe + point_distance(centre[i], ca[i])) * (1.0 + 1e-6) + 1e-6;
      for (const auto& pair : work.ca_near(i)) {
        kept[count] = pair.col;
        count += static_cast<std::size_t>(!(pair.value > own + widened_radius[static_cast<std::size_t>(pair.col)]) &
                                          within_reach(pair.col));
      }
    } else {
      for (const int j : near[i]) {
        kept[count] = j;
        count += static_cast<std::size_t>(within_reach(j));
      }
    }
    return std::span<const int>(kept, count);
  };

  for (int i = 2; i <= n - 1; ++i) {
    if (!has_side_chain_sphere(residues(i).type)) {
      exposure[i] = 0.0;
      continue;
    }
    const double r = radius[i], s = area[i];
    const double reach = reach_of(i);
    const std::span<const int> may_occlude = gather_occluders(i, reach * reach);
    // Each partner's share first, without a branch, over arrays side by
    // side, so that the square roots and divisions of several partners can
    // run together (element-wise vector arithmetic rounds like scalar
    // arithmetic); then the shares are summed and multiplied in partner
    // order.
    const std::size_t count = may_occlude.size();
    double* const squared = b.occluder_dist.data();
    double* const partner_rw = b.occluder_radius.data();
    double* const added = b.occluder_added.data();
    double* const factor = b.occluder_factor.data();
    const Vec3 at = centre[i];
    for (std::size_t k = 0; k < count; ++k) {
      const int j = may_occlude[k];
      const double dx = at[0] - ca[j][0], dy = at[1] - ca[j][1], dz = at[2] - ca[j][2];
      squared[k] = dx * dx + dy * dy + dz * dz;
      partner_rw[k] = rw[j];
    }
    double* const dist_of = squared;  // each squared distance becomes its distance
    for (std::size_t k = 0; k < count; ++k) {
      const double dist = std::sqrt(squared[k]);
      const double c = r + partner_rw[k] + probe;
      // Area of the side-chain sphere inside the probe-inflated partner
      // sphere, and the same for a partner sphere one shell smaller.
      const double a = r * pi * (c - dist) * ((partner_rw[k] - r + probe) / dist + 1);
      double shell =
          r * pi * ((c - dist) - shell_depth) * (((partner_rw[k] - r + probe) - shell_depth) / dist + 1);
      shell = shell <= 0 ? 0.0 : shell;
      // A partner beyond c occludes nothing: it adds +0 to the buried area
      // and multiplies the exposure by 1, both exact (buried is never -0:
      // it starts at +0 and the shell area is not negative).
      const bool occludes = !(dist > c);
      const double exposed = 1 - (a - shell) / s;
      dist_of[k] = dist;
      added[k] = occludes ? shell : 0.0;
      factor[k] = occludes ? exposed : 1.0;
    }
    double buried = 0.0;
    double e = exposure[i];
    for (std::size_t k = 0; k < count; ++k) {
      if (dist_of[k] <= overlap_distance) [[unlikely]]
        diagnostics.push_back({DiagnosticKind::atom_overlap, i});
      buried = buried + added[k];
      e = e * factor[k];
    }
    e = e - buried / s;
    if (e < 0) e = 0;
    exposure[i] = e;
  }
}

int sas_exposure_bin(double exposure) {
  if (!std::isfinite(exposure) || exposure < 0) return 0;
  // The cap is decided on the double so that a huge exposure is never
  // converted to int; trunc(x) > 20 exactly when x >= 21.
  const double x = exposure * exposure_bins + 1.0;
  return x >= last_exposure_bin + 1 ? last_exposure_bin : static_cast<int>(x);
}

double sas_ca_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                   Diagnostics& diagnostics, ContributionSink* sink) {
  double energy = 0.0;
  visit_sas_cells(residues, work, tables, diagnostics, [&](const SasCell& c) {
    const double cell = tables.sas(c.type, c.bin);
    energy += cell;
    if (sink) sink->add(Term::sas, cell, {c.residue});
  });
  return energy;
}

double sas_energy(const TermRun& run) { return sas_ca_term(run.residues, run.work, run.tables, run.diagnostics, run.sink); }

}  // namespace cg
