/*
 * Rebuilds the backbone atoms and C-betas from a C-alpha trace, one peptide unit i to i+1 at a
 * time. Each unit's two span distances and its C-alpha dihedral select a row k of the backbone
 * tables, and its C-alpha distance selects the cis or trans set. The unit's local frame at CA(i)
 * turns that row's frame coordinates into positions. add_backbone and peptide_units both run after
 * the preparation has filled work.ca_dihedral, and both overwrite its end entries first. Units go
 * in increasing i, because C-beta of residue i needs N(i), which the previous unit placed.
 */
#include "geometry/backbone.hpp"

#include <climits>

namespace cg {
namespace {

// Rows 1 to 3 of column k are the x, y and z frame coordinates of one atom for table row k.
Vec3 column(const Table<2>& t, int k) { return {t(1, k), t(2, k), t(3, k)}; }

Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scaled_from(const Vec3& origin, double len, const Vec3& u) {
  return {origin[0] + len * u[0], origin[1] + len * u[1], origin[2] + len * u[2]};
}

const Vec3& ca(const Structure& r, int i) { return r(i).atom(slot_ca); }

// The four frame-coordinate tables of one peptide kind.
struct PeptideTables {
  const Table<2>& n;
  const Table<2>& o;
  const Table<2>& c;
  const Table<2>& h;
};

PeptideTables tables_for(bool cis, const EnergyTables& t) {
  if (cis) return {t.frame_n_cis, t.frame_o_cis, t.frame_c_cis, t.frame_h_cis};
  return {t.frame_n, t.frame_o, t.frame_c, t.frame_h};
}

// The polar angle and azimuths of the first N and of every C-beta, their
// cosines and sines worked out once.
const PolarDirection first_n_direction(cbeta_polar_angle, first_n_phi);
const PolarDirection cbeta_direction(cbeta_polar_angle, cbeta_dihedral);

}  // namespace

int trunc_to_int(double v) {
  // The negated test keeps NaN on the out-of-range side.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
  return static_cast<int>(v);
}

SpanBin span_bin(double span) {
  SpanBin s;
  // Truncation toward zero keeps spans a little past the origin unbroken: 7.7 gives -0.33, then 0,
  // then bin 1; 8.0 gives -1.33, then -1, then bin 0, which is clamped to 1 and flagged broken;
  // 6.5 gives 3.67, then bin 4.
  s.bin = trunc_to_int((span_origin - span) / span_bin_width) + 1;
  if (s.bin > span_bins) s.bin = span_bins;
  if (s.bin < 1) {
    s.bin = 1;
    s.broken = true;
  }
  return s;
}

int dihedral_bin(double degrees) {
  // For example, -175 gives 0.5, then bin 1; 0 gives 18, then bin 19; +180 gives 36, then 37,
  // which is clamped to 36.
  int c = trunc_to_int((degrees + 180.0) / dihedral_bin_width) + 1;
  if (c < 1) c = 1;
  if (c > dihedral_bins) c = dihedral_bins;
  return c;
}

bool is_cis_peptide(double ca_ca) { return cis_min < ca_ca && ca_ca <= cis_max; }

BackboneRow backbone_row(double span_i, double span_next, double dihedral_i, double ca_ca) {
  const SpanBin a = span_bin(span_i), b = span_bin(span_next);
  const int c = dihedral_bin(dihedral_i);
  BackboneRow row;
  // Row-major over span bin a, span bin b and dihedral bin c: (1,1,1) gives 1 and (10,10,36) gives
  // 9*360 + 9*36 + 36 = 3600.
  row.k = (a.bin - 1) * (span_bins * dihedral_bins) + (b.bin - 1) * dihedral_bins + c;
  row.cis = is_cis_peptide(ca_ca);
  row.broken_before = a.broken;
  row.broken_after = b.broken;
  return row;
}

Frame peptide_frame(int i, const Structure& residues) {
  if (i >= 2) return axis(ca(residues, i - 1), ca(residues, i), ca(residues, i + 1));
  Frame f;
  f.x = normalized(difference(ca(residues, 2), ca(residues, 1)));
  f.y = cross_product(f.x, difference(ca(residues, 3), ca(residues, 2)));
  f.z = cross_product(f.x, f.y);
  return f;
}

std::vector<double> span_distances(const Structure& residues) {
  const int n = residues.size();
  std::vector<double> d(static_cast<std::size_t>(n) + 1, 0.0);
  if (n < 3) return d;
  // Index i is residue i; the loop leaves only the two ends to fill, which are then copied from
  // their neighbours.
  for (int i = 2; i <= n - 1; ++i) d[i] = point_distance(ca(residues, i - 1), ca(residues, i + 1));
  d[1] = d[2];
  d[n] = d[n - 1];
  return d;
}

void copy_dihedral_ends(WorkArrays& work) {
  const int n = work.n;
  if (n < 3) return;
  work.ca_dihedral(1) = work.ca_dihedral(2);
  // The order matters: entry n-1 is overwritten before it is copied into n, so n also ends up with
  // the value of n-2.
  work.ca_dihedral(n - 1) = work.ca_dihedral(n - 2);
  work.ca_dihedral(n) = work.ca_dihedral(n - 1);
}

PeptideUnit peptide_unit(int i, const Structure& residues, const std::vector<double>& spans,
                         const WorkArrays& work) {
  PeptideUnit u;
  // For i up to n-1, spans[i+1] is at most spans[n], which is within the n+1 entries.
  u.row = backbone_row(spans[static_cast<std::size_t>(i)], spans[static_cast<std::size_t>(i) + 1],
                       work.ca_dihedral(i), point_distance(ca(residues, i), ca(residues, i + 1)));
  u.frame = peptide_frame(i, residues);
  return u;
}

PeptideUnits peptide_units(const Structure& residues, WorkArrays& work) {
  const int n = residues.size();
  PeptideUnits all;
  if (n < 3) return all;
  const std::vector<double> spans = span_distances(residues);
  copy_dihedral_ends(work);
  all.units.reserve(static_cast<std::size_t>(n - 1));
  for (int i = 1; i <= n - 1; ++i) all.units.push_back(peptide_unit(i, residues, spans, work));
  return all;
}

void add_backbone(Structure& residues, WorkArrays& work, const EnergyTables& tables,
                  Diagnostics& diagnostics) {
  const int n = residues.size();
  if (n < 1) return;
  // The ends are marked before the length test, so a one- or two-residue chain still gets them
  // marked.
  residues(1).atom(slot_n)[0] = missing;
  residues(n).atom(slot_c)[0] = missing;
  residues(n).atom(slot_o)[0] = missing;
  if (n < 3) return;

  const std::vector<double> spans = span_distances(residues);
  copy_dihedral_ends(work);

  for (int i = 1; i <= n - 1; ++i) {
    const PeptideUnit unit = peptide_unit(i, residues, spans, work);
    // Both warnings name unit i, even when the too-long span is the one after it.
    if (unit.row.broken_before) diagnostics.push_back({DiagnosticKind::chain_break, i});
    if (unit.row.broken_after) diagnostics.push_back({DiagnosticKind::chain_break, i});

    Residue& here = residues(i);
    Residue& next = residues(i + 1);
    // The cis flag belongs to the residue after the peptide bond.
    next.cis_peptide = unit.row.cis;
    const PeptideTables t = tables_for(unit.row.cis, tables);
    const int k = unit.row.k;
    const Vec3 origin = here.atom(slot_ca);
    next.atom(slot_n) = plus(origin, ch_ref(unit.frame, column(t.n, k)));
    here.atom(slot_o) = plus(origin, ch_ref(unit.frame, column(t.o, k)));
    here.atom(slot_c) = plus(origin, ch_ref(unit.frame, column(t.c, k)));
    // Proline has no amide hydrogen, so its entry in work.amide_h is left as it was.
    if (next.type != type_pro) work.amide_h(i + 1) = plus(origin, ch_ref(unit.frame, column(t.h, k)));

    // This branch comes before the C-beta step, which needs N(1).
    if (i == 1) {
      // N(1) cannot come from a table row (no preceding unit): it is placed
      // from C(1), N(2) and CA(1) with ideal N-CA geometry.
      Vec3 b = difference(here.atom(slot_ca), here.atom(slot_c));
      const Vec3 u =
          inv_dihedral(difference(here.atom(slot_c), next.atom(slot_n)), b, first_n_direction);
      here.atom(slot_n) = scaled_from(origin, n_ca_bond, u);
    }
    // Glycine gets no C-beta, so its slot is left unchanged.
    if (here.type != type_gly) {
      // N(i) is in place (previous unit, or just above for i = 1) and C(i)
      // comes from this unit.
      Vec3 b = difference(here.atom(slot_ca), here.atom(slot_c));
      const Vec3 u = inv_dihedral(difference(here.atom(slot_c), here.atom(slot_n)), b, cbeta_direction);
      here.atom(slot_cb) = scaled_from(origin, ca_cb_bond, u);
    }
  }
}

}  // namespace cg
