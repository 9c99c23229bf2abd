// add_backbone: rebuilds N, C, O, the amide hydrogens and C-beta from the
// C-alpha trace by backbone-table lookup, and the pieces it is made of (the
// row and the local frame of each peptide unit) for callers that need to
// know which table row and frame a unit uses.
#pragma once
#include <cstddef>
#include <vector>

#include "core/structure.hpp"
#include "geometry/diagnostics.hpp"
#include "geometry/primitives.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Span distance CA(i-1)-CA(i+1): bins of 0.3 A counted down from 7.6 A.
// 7.599999904632568 and 0.30000001192092896 are 7.6 and 0.3 in single
// precision, widened.
inline constexpr double span_origin = 7.599999904632568;
inline constexpr double span_bin_width = 0.30000001192092896;
inline constexpr int span_bins = 10;
// C-alpha dihedral: 36 bins of 10 degrees from -180.
inline constexpr double dihedral_bin_width = 10.0;
inline constexpr int dihedral_bins = 36;
// CA(i)-CA(i+1) distance window of a cis peptide: 2.7 < L <= 3.3, both ends
// single-precision values widened (a trans peptide spans about 3.8 A).
inline constexpr double cis_min = 2.700000047683716;
inline constexpr double cis_max = 3.299999952316284;
// Bond lengths (1.46 and 1.53 A in single precision) and the azimuth (60
// degrees) that place the first residue's N and every C-beta.
inline constexpr double n_ca_bond = 1.4600000381469727;
inline constexpr double ca_cb_bond = 1.5299999713897705;
inline constexpr double first_n_phi = 1.0471975511965976;

// Truncation toward zero to a 32-bit integer, with the result of the x86
// conversion instruction where none exists: NaN and values beyond the 32-bit
// range give the lowest integer (so such a bin clamps to the first one).
int trunc_to_int(double v);

// Span bin 1..10 of a span distance; `broken` when the bin fell below 1 (a
// span of about 7.9 A or more, a chain break) and was clamped to 1.
struct SpanBin {
  int bin = 1;
  bool broken = false;
};
SpanBin span_bin(double span);

// Dihedral bin 1..36 of a C-alpha dihedral in degrees, clamped silently
// (+180 falls in bin 36, -180 in bin 1).
int dihedral_bin(double degrees);

// True when a CA(i)-CA(i+1) distance makes the peptide cis.
bool is_cis_peptide(double ca_ca);

// The backbone table row of one peptide unit i -> i+1 (1..3600, the record
// number of the backbone files) and which table pair it reads.
struct BackboneRow {
  int k = 1;
  bool cis = false;
  bool broken_before = false;  // span d(i) was clamped: chain-break warning
  bool broken_after = false;   // span d(i+1) was clamped: chain-break warning
};
BackboneRow backbone_row(double span_i, double span_next, double dihedral_i, double ca_ca);

// The local frame of unit i, at CA(i) with x along CA(i)->CA(i+1). Unit 1
// has no predecessor and takes the following link CA(2)->CA(3) instead.
// Needs CA(1..3) for i = 1 and CA(i-1..i+1) otherwise.
Frame peptide_frame(int i, const Structure& residues);

// Span distances d(i) = |CA(i+1) - CA(i-1)| for i = 2..n-1 with the ends
// copied, d(1) = d(2) and d(n) = d(n-1). Element 0 is unused. Needs n >= 3.
std::vector<double> span_distances(const Structure& residues);

// Copies the dihedrals the end units use into work.ca_dihedral, in this
// order: (1) from (2), (n-1) from (n-2), (n) from (n-1). Needs n >= 3.
void copy_dihedral_ends(WorkArrays& work);

// Row and frame of every unit of a chain, as add_backbone uses them.
struct PeptideUnit {
  BackboneRow row;
  Frame frame;
};
PeptideUnit peptide_unit(int i, const Structure& residues, const std::vector<double>& spans,
                         const WorkArrays& work);

// Units 1..n-1, addressed from 1.
struct PeptideUnits {
  std::vector<PeptideUnit> units;
  PeptideUnit& operator()(int i) { return units[static_cast<std::size_t>(i - 1)]; }
  const PeptideUnit& operator()(int i) const { return units[static_cast<std::size_t>(i - 1)]; }
  int count() const { return static_cast<int>(units.size()); }
};
// Reads work.ca_dihedral (as the preparation computes it) and, like
// add_backbone, writes its three end entries first. Empty for n < 3.
PeptideUnits peptide_units(const Structure& residues, WorkArrays& work);

// Reads work.ca_dihedral (and writes its three end entries), writes
// work.amide_h, the N, C, O, CB slots and cis_peptide of residues(1..n).
// Appends a chain_break diagnostic for each clamped span, unit by unit
// (before, then after). Needs n >= 3: a shorter chain only
// gets N(1), C(n) and O(n) marked missing (its first frame needs three
// C-alphas).
void add_backbone(Structure& residues, WorkArrays& work, const EnergyTables& tables,
                  Diagnostics& diagnostics);

}  // namespace cg
