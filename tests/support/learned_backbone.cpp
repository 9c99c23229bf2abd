#include "support/learned_backbone.hpp"

#include <array>
#include <cmath>
#include <sstream>

#include "geometry/backbone.hpp"
#include "geometry/prepare.hpp"
#include "geometry/primitives.hpp"
#include "io/pdb_reader.hpp"
#include "support/support.hpp"

namespace cg::test {
namespace {

constexpr int dihedral_bins = 36;
// Rows seen fewer times than this borrow the mean of their dihedral bin.
constexpr double min_samples = 3.0;
// Peptide units whose C(i)-N(i+1) bond is longer than this are chain breaks.
constexpr double max_peptide_bond = 2.0;

// Sums of the frame coordinates of N, O, H, C (three each) and the count.
using Sum = std::array<double, 13>;

void add(Sum& s, const std::array<Vec3, 4>& local) {
  for (int a = 0; a < 4; ++a)
    for (int c = 0; c < 3; ++c) s[3 * a + c] += local[a][c];
  s[12] += 1.0;
}

Vec3 amide_hydrogen(const Vec3& c_prev, const Vec3& n, const Vec3& ca) {
  const Vec3 u = normalized(difference(n, c_prev)), v = normalized(difference(n, ca));
  const Vec3 b = normalized(Vec3{u[0] + v[0], u[1] + v[1], u[2] + v[2]});
  return {n[0] + b[0], n[1] + b[1], n[2] + b[2]};
}

}  // namespace

std::vector<std::string> backbone_training_files() {
  std::vector<std::string> files;
  for (const char* id : {"1crn", "1ubq", "2igd", "4lzt", "3ptb", "1aki", "2d0f", "1r1j", "5h73"})
    files.push_back(shared_dir() + "/structures/" + id + ".pdb");
  return files;
}

int learn_backbone_tables(EnergyTables& tables, const std::vector<std::string>& files) {
  std::vector<Sum> by_row(backbone_rows + 1, Sum{}), by_bin(dihedral_bins + 1, Sum{});
  int used = 0;
  ResidueArray residues;
  for (const std::string& f : files) {
    std::ostringstream messages;
    const int n = import_pdb(max_residues, f, residues, messages).n;
    if (n < 4) continue;
    WorkArrays work(n);
    ca_angles_and_dihedrals(n, residues, work);
    const PeptideUnits units = peptide_units(n, residues, work);
    for (int i = 1; i <= n - 1; ++i) {
      const Residue &r = residues(i), &s = residues(i + 1);
      if (!r.has(slot_c) || !r.has(slot_o) || !s.has(slot_n)) continue;
      if (cal_dis(s.atom(slot_n), r.atom(slot_c)) > max_peptide_bond) continue;
      const Vec3 atoms[4] = {s.atom(slot_n), r.atom(slot_o),
                             amide_hydrogen(r.atom(slot_c), s.atom(slot_n), s.atom(slot_ca)), r.atom(slot_c)};
      const Frame& frame = units(i).frame;
      std::array<Vec3, 4> local;
      for (int a = 0; a < 4; ++a) {
        const Vec3 d = difference(atoms[a], r.atom(slot_ca));
        local[a] = {dot(d, frame.x), dot(d, frame.y), dot(d, frame.z)};
      }
      if (!std::isfinite(local[0][0]) || !std::isfinite(local[2][0])) continue;
      const int k = units(i).row.k;
      add(by_row[k], local);
      add(by_bin[(k - 1) % dihedral_bins + 1], local);
      ++used;
    }
  }
  Sum all{};
  for (int c = 1; c <= dihedral_bins; ++c)
    for (int q = 0; q < 13; ++q) all[q] += by_bin[c][q];
  Table<2>* trans[4] = {&tables.xn, &tables.xo, &tables.xh, &tables.xc};
  Table<2>* cis[4] = {&tables.xn_cis, &tables.xo_cis, &tables.xh_cis, &tables.xc_cis};
  for (int k = 1; k <= backbone_rows; ++k) {
    const Sum* s = &by_row[k];
    if ((*s)[12] < min_samples) s = &by_bin[(k - 1) % dihedral_bins + 1];
    if ((*s)[12] < min_samples) s = &all;
    if ((*s)[12] == 0.0) continue;
    for (int a = 0; a < 4; ++a)
      for (int c = 1; c <= 3; ++c) (*trans[a])(c, k) = (*cis[a])(c, k) = (*s)[3 * a + c - 1] / (*s)[12];
  }
  return used;
}

}  // namespace cg::test
