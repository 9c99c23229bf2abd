// short_range_term: local C-alpha conformation energy of every inner residue, by secondary structure.
#pragma once
#include <array>
#include <cmath>
#include <ostream>
#include <vector>

#include "core/structure.hpp"
#include "energy/contributions.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

inline constexpr int short_range_angle_bins = 6;      // 20-degree bins from 60 (bin 1 also takes (40, 60))
inline constexpr int short_range_dihedral_bins = 24;  // 15-degree bins over the shifted dihedral

// Angle bin trunc((angle - 60) / 20) + 1, kept in double so that a value
// outside the table (or not a number) can be recognised before conversion.
inline double short_range_angle_bin(double angle) { return std::trunc((angle - 60.0) / 20.0) + 1.0; }

// Dihedral bin of a shifted dihedral s in [-180, 180).
inline double short_range_dihedral_bin(double s) { return std::trunc((s + 180.0) / 15.0) + 1.0; }

// One table cell the term reads: residue i's conformation cell in the table
// of its secondary structure.
struct ShortRangeCell {
  int residue;
  int state;  // 0 helix (short_range_helix), 1 strand (short_range_strand), 2 loop (short_range_loop)
  int type, dihedral_before, angle, dihedral_after;
};

// The table of one state of a set of short-range tables (EnergyTables, or
// counts laid out under the same names).
template <class Tables>
auto& short_range_table(Tables& tables, int state) {
  return state == 0   ? tables.short_range_helix
         : state == 1 ? tables.short_range_strand
                      : tables.short_range_loop;
}

// Hands every cell the term reads for residues(1..n) to visit(const
// ShortRangeCell&), in the order the term sums them.
template <class Visit>
void visit_short_range_cells(const Structure& residues, const WorkArrays& work, Visit&& visit) {
  const int n = residues.size();
  // Shift every dihedral by half a turn so that 0 lands on the first bin
  // edge: s lies in [-180, 180) for dihedrals in (-180, 180].
  std::vector<double>& shifted = work.term_buffers.shifted;
  shifted.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 1; i <= n; ++i) {
    const double phi = work.ca_dihedral(i);
    shifted[i - 1] = phi >= 0.0 ? phi - 180.0 : phi + 180.0;
  }
  // True when bin lies in 1..last; false for a value that is not a number.
  const auto in_range = [](double bin, int last) { return bin >= 1.0 && bin <= last; };

  for (int i = 3; i <= n - 2; ++i) {
    const double a = short_range_angle_bin(work.ca_angle(i));
    const double p = short_range_dihedral_bin(shifted[i - 2]);  // s(i-1)
    const double q = short_range_dihedral_bin(shifted[i - 1]);  // s(i)
    // Angles of 40 degrees or less and exactly 180 fall outside the table,
    // as do values that are not numbers: such a residue adds nothing.
    if (!in_range(a, short_range_angle_bins) || !in_range(p, short_range_dihedral_bins) ||
        !in_range(q, short_range_dihedral_bins))
      continue;
    const Residue& r = residues(i);
    if (r.type < 1 || r.type > n_residue_types) continue;
    const int state = r.ss == 'H' ? 0 : r.ss == 'S' ? 1 : 2;
    visit(ShortRangeCell{i, state, r.type, static_cast<int>(p), static_cast<int>(a), static_cast<int>(q)});
  }
}

// Returns the unweighted total of the term for residues(1..n).
// Each table cell added is also handed to `sink` when one is given.
double short_range_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                        ContributionSink* sink = nullptr);

}  // namespace cg
