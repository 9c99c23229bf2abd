/*
 * Classifies residue triplets by coarse chemical class and secondary-structure letters, and sums
 * the triplet term over the pairs visit_triplet_cells lists, in its order: a clashing pair adds
 * the fixed penalty, any other pair the table cell at (larger index, smaller index, state).
 */
#include "energy/triplet.hpp"

namespace cg {

int tri_coarse_type(int res_type) {
  // Class by type code 1..20 (GLY ALA VAL ILE LEU SER THR ASP ASN GLU GLN LYS
  // ARG CYS MET PHE TYR TRP HIS PRO).
  static constexpr int classes[n_residue_types] = {0, 0, 0, 1, 1, 2, 2, 3, 2, 3,
                                                   2, 3, 3, 0, 0, 1, 1, 1, 3, 1};
  // A code outside 1..20 gets class 0, the same as the small class, so it never reads outside the
  // class list.
  if (res_type < 1 || res_type > n_residue_types) return 0;
  return classes[res_type - 1];
}

int triplet_ss_class(char letter1, char letter2, char letter3) {
  const bool h1 = letter1 == 'H', h2 = letter2 == 'H', h3 = letter3 == 'H';
  const bool s1 = letter1 == 'S', s2 = letter2 == 'S', s3 = letter3 == 'S';
  const bool l1 = letter1 == 'L', l3 = letter3 == 'L';
  // Helix-like: "HHH", "HHL", "LHH"; strand-like: "SSS", "SSL", "LSS".
  if (h2 && ((h1 && (h3 || l3)) || (l1 && h3))) return 1;
  if (s2 && ((s1 && (s3 || l3)) || (l1 && s3))) return 2;
  return 3;
}

TripletClass classify_triplet(const Structure& residues, int r) {
  const Residue &r0 = residues(r), &r1 = residues(r + 1), &r2 = residues(r + 2);
  TripletClass tp;
  tp.cls = triplet_ss_class(r0.ss, r1.ss, r2.ss);
  // Base-4 code of the three coarse classes, with the last residue weighted most: t runs 1..64,
  // and index 3 (t - 1) + class runs 1..192. For example, classes 1, 0, 2 for r, r+1, r+2 give t =
  // 34, and class 2 then gives index 101.
  const int t = 16 * tri_coarse_type(r2.type) + 4 * tri_coarse_type(r1.type) + tri_coarse_type(r0.type) + 1;
  tp.index = 3 * (t - 1) + tp.cls;
  tp.all_h = r0.ss == 'H' && r1.ss == 'H' && r2.ss == 'H';
  tp.all_s = r0.ss == 'S' && r1.ss == 'S' && r2.ss == 'S';
  return tp;
}

double triplet_term(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                    ContributionSink* sink) {
  const std::array<int, 3> dims = tables.triplet.dims;
  const double* const cells = tables.triplet.cells.data();
  double energy = 0.0;
  visit_triplet_cells(residues, work, [&](const TripletCell& c) {
    const double cell =
        c.clash ? triplet_clash_penalty : cells[Table<3>::offset_in(dims, c.larger, c.smaller, c.state)];
    energy = energy + cell;
    // The sink gets all six residues of the two triplets.
    if (sink) sink->add(Term::triplet, cell, {c.i, c.i + 1, c.i + 2, c.j, c.j + 1, c.j + 2});
  });
  return energy;
}

double triplet_energy(const TermRun& run) { return triplet_term(run.residues, run.work, run.tables, run.sink); }

}  // namespace cg
