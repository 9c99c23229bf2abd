#include "energy/short_range.hpp"

#include <cmath>
#include <vector>

namespace cg {

namespace {

constexpr int sr_angle_bins = 6;      // 20-degree bins from 60 (bin 1 also takes (40, 60))
constexpr int sr_dihedral_bins = 24;  // 15-degree bins over the shifted dihedral

// Angle bin trunc((angle - 60) / 20) + 1, kept in double so that a value
// outside the table (or not a number) can be recognised before conversion.
double angle_bin(double angle) { return std::trunc((angle - 60.0) / 20.0) + 1.0; }

// Dihedral bin of a shifted dihedral s in [-180, 180).
double dihedral_bin(double s) { return std::trunc((s + 180.0) / 15.0) + 1.0; }

// True when bin lies in 1..last; false for a value that is not a number.
bool in_range(double bin, int last) { return bin >= 1.0 && bin <= last; }

}  // namespace

double short_range_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
               ContributionSink* sink) {
  const int n = residues.size();
  // Shift every dihedral by half a turn so that 0 lands on the first bin
  // edge: s lies in [-180, 180) for dihedrals in (-180, 180].
  std::vector<double> shifted(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 1; i <= n; ++i) {
    const double phi = work.ca_dihedral(i);
    shifted[i - 1] = phi >= 0.0 ? phi - 180.0 : phi + 180.0;
  }

  double energy = 0.0;
  for (int i = 3; i <= n - 2; ++i) {
    const double a = angle_bin(work.ca_angle(i));
    const double p = dihedral_bin(shifted[i - 2]);  // s(i-1)
    const double q = dihedral_bin(shifted[i - 1]);  // s(i)
    // Angles of 40 degrees or less and exactly 180 fall outside the table,
    // as do values that are not numbers: such a residue adds nothing.
    if (!in_range(a, sr_angle_bins) || !in_range(p, sr_dihedral_bins) || !in_range(q, sr_dihedral_bins))
      continue;
    const Residue& r = residues(i);
    if (r.res_type < 1 || r.res_type > n_residue_types) continue;
    const int ia = static_cast<int>(a), ip = static_cast<int>(p), iq = static_cast<int>(q);
    const Table<4>& table = r.ss == 'H' ? tables.e_sr_h : r.ss == 'S' ? tables.e_sr_s : tables.e_sr_l;
    const double cell = table(r.res_type, ip, ia, iq);
    energy += cell;
    // The conformation spans residues i-2..i+1, but the cell is residue i's own.
    if (sink) sink->add(Term::short_range, cell, {i});
  }
  return energy;
}

}  // namespace cg
