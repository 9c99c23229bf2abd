// half_sphere: a ninth energy of cgscore --extended, the burial of each
// residue seen from its two sides. Around residue i the C-alpha atoms
// within reach are counted in the half-sphere its side chain points into
// ("up") and in the other half ("down"); the energy of the residue is a
// table value by its type and the two counts. How deep a residue sits
// says less than on which side its neighbours lie: a hydrophobic residue
// of a well-packed model has its side-chain half full, a misplaced one has
// its neighbours behind it. The table is an optional block of
// orientation_pair.tsv (energy/orientation_pair.hpp), fitted with it by
// `cgtrain --write-orientation --half-sphere-weight W`.
//
// Every step is continuous in the coordinates, so that a model a fraction
// of an angstrom from another scores almost the same: a neighbour counts
// fully within half_sphere_reach - half_sphere_ramp, not at all beyond
// half_sphere_reach + half_sphere_ramp, by a smooth step between; it is
// shared between the halves by a smooth step of the cosine of its angle to
// the side-chain direction over [-half_sphere_split, half_sphere_split];
// and the two counts are shared linearly between the centres of their
// neighbouring bins.
#pragma once
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/residue.hpp"
#include "core/structure.hpp"
#include "geometry/work_arrays.hpp"

namespace cg {

inline constexpr double half_sphere_reach = 13.0;
inline constexpr double half_sphere_ramp = 2.0;
inline constexpr double half_sphere_split = 0.2;
// Bins of a count: bin k has its centre at (k + 1/2) x the width; 12 bins
// of 3 reach 36 neighbours in one half, more than a buried residue has
// within 15 A on one side.
inline constexpr double half_sphere_bin_width = 3.0;
inline constexpr int half_sphere_bins = 12;
static_assert(half_sphere_reach + half_sphere_ramp <= ca_pair_reach,
              "the C-alpha pair lists must hold every neighbour the counts see");

// The energies by residue type (1..20, order of residue_names), up bin and
// down bin, and the factor of the energy in extended_total.
inline constexpr std::size_t half_sphere_table_values =
    static_cast<std::size_t>(n_residue_types * half_sphere_bins * half_sphere_bins);
struct HalfSphereTable {
  double weight = 0.0;
  std::vector<double> values = std::vector<double>(half_sphere_table_values, 0.0);

  static std::size_t index(int type, int up, int down) {
    return (static_cast<std::size_t>(type - 1) * half_sphere_bins + static_cast<std::size_t>(up)) * half_sphere_bins +
           static_cast<std::size_t>(down);
  }
  double& at(int type, int up, int down) { return values[index(type, up, down)]; }
  double at(int type, int up, int down) const { return values[index(type, up, down)]; }
};

// The smooth step 0 -> 1 of t over [0, 1]: 3t^2 - 2t^3, clamped.
inline double half_sphere_step(double t) {
  if (!(t > 0.0)) return 0.0;
  if (t >= 1.0) return 1.0;
  return t * t * (3.0 - 2.0 * t);
}

// The up and down counts of residues 2..n-1 (index i - 1; entries of
// residues 1 and n, which have no side-chain direction, stay 0). The
// direction of residue i is the unit bisector of CA(i) - CA(i-1) and
// CA(i) - CA(i+1), where C-beta points. Reads the C-alpha pair lists of
// the preparation when it made them, else tests every pair.
void half_sphere_counts(const Structure& residues, const WorkArrays& work, std::vector<double>& up,
                        std::vector<double>& down);

// Hands visit(int up_bin, int down_bin, double share) the (up to four)
// cells a residue with these counts is shared into, lower bins first.
template <class Visit>
void for_each_half_sphere_share(double up, double down, Visit&& visit) {
  const auto share = [](double count) {
    double t = count / half_sphere_bin_width - 0.5;
    if (!(t > 0.0)) t = 0.0;
    if (t > half_sphere_bins - 1) t = half_sphere_bins - 1;
    const int low = std::min(static_cast<int>(t), half_sphere_bins - 2);
    return std::pair<int, double>{low, t - low};
  };
  const auto [u, fu] = share(up);
  const auto [d, fd] = share(down);
  for (int hu = 0; hu < 2; ++hu)
    for (int hd = 0; hd < 2; ++hd) {
      const double w = (hu ? fu : 1.0 - fu) * (hd ? fd : 1.0 - fd);
      if (w > 0.0) visit(u + hu, d + hd, w);
    }
}

// The energy of residues 1..n (unweighted): over residues 2..n-1 of the
// twenty types, the shared table values of their counts, in residue order.
double half_sphere_energy(const Structure& residues, const WorkArrays& work, const HalfSphereTable& table);

}  // namespace cg
