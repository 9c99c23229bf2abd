// Times the solvent exposure, triplet and packing terms and prints one line
// per term: on a synthetic compact chain of n residues (default 5000, the
// largest structure scored) with every work array filled, or on a real PDB
// file prepared as for scoring with a synthetic parameter set whose backbone
// rows are learned from real structures.
//
//   sas_triplet_packing_bench [n] [repeats]
//   sas_triplet_packing_bench FILE.pdb [repeats]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "energy/packing.hpp"
#include "energy/sas_ca.hpp"
#include "energy/triplet.hpp"
#include "geometry/prepare.hpp"
#include "io/pdb_reader.hpp"
#include "support/learned_backbone.hpp"
#include "support/synthetic_params.hpp"

namespace {

using namespace cg;

// Deterministic values in [0, 1) so runs are comparable.
double hash01(unsigned x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return (x & 0xffffff) / double(0x1000000);
}

void fill_tables(EnergyTables& t) {
  unsigned k = 1;
  for (Table<2>* table :
       {&t.sas, &t.strand_i2, &t.helix_i3, &t.helix_i4, &t.antiparallel_bonded, &t.antiparallel_facing,
        &t.antiparallel_bonded_step, &t.antiparallel_facing_step, &t.parallel, &t.parallel_step_forward,
        &t.parallel_step_backward, &t.helix_helix, &t.helix_strand, &t.strand_strand})
    for (double& c : table->cells) c = hash01(k++) - 0.5;
  for (double& c : t.triplet.cells) c = hash01(k++) - 0.5;
  for (Table<2>* rc : {&t.helix_helix_cutoff, &t.helix_strand_cutoff, &t.strand_strand_cutoff})
    for (double& c : rc->cells) c = 6.0 + 4.0 * hash01(k++);
  for (int a = 1; a <= 20; ++a) {
    t.residue_radius(a) = 2.5 + hash01(k++);
    t.side_chain_area(a) = 30.0 + 60.0 * hash01(k++);
    t.side_chain_offset(a) = 1.0 + hash01(k++);
  }
}

// A chain folded on a cubic lattice of 3.8 A, filling a cube as tightly as a
// protein core, with repeating helix, loop and strand blocks.
void build(int n, Structure& residues, WorkArrays& w) {
  const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(n))));
  for (int i = 1; i <= n; ++i) {
    const int r = i - 1, layer = r / (side * side), row = (r / side) % side, col = r % side;
    const int x = (row % 2) ? side - 1 - col : col;
    Residue& res = residues(i);
    res.type = 1 + static_cast<int>(hash01(7u * i) * 20.0);
    const int block = r % 26;  // 12 H, 4 L, 6 S, 4 L
    res.ss = block < 12 ? 'H' : (block >= 16 && block < 22 ? 'S' : 'L');
    res.atom(slot_ca) = {3.8 * x, 3.8 * row, 3.8 * layer};
    w.sc_dir(i) = {hash01(3u * i) - 0.5, hash01(5u * i) - 0.5, 0.5};
    const double len = std::sqrt(w.sc_dir(i)[0] * w.sc_dir(i)[0] + w.sc_dir(i)[1] * w.sc_dir(i)[1] + 0.25);
    for (double& c : w.sc_dir(i)) c /= len;
  }
  for (int i = 1; i <= n; ++i) {
    const Vec3& a = residues(i).atom(slot_ca);
    for (int j = 1; j <= n; ++j) {
      const Vec3& b = residues(j).atom(slot_ca);
      const Vec3 v{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      w.ca_dist(i, j) = d;
      w.sc_dist(i, j) = d;
      w.sc_unit(i, j) = d > 0 ? Vec3{v[0] / d, v[1] / d, v[2] / d} : Vec3{1.0, 0.0, 0.0};
      w.sheet_pair(i, j) = 0;
    }
  }
  // Antiparallel ladders between strand blocks 26 residues apart.
  for (int i = 17; i + 30 <= n; i += 26)
    for (int p = 0; p < 6; ++p) w.sheet_pair(i + p, i + 26 + 5 - p) = (p % 2) ? -2 : 2;
}

template <typename F>
double best_seconds(int repeats, F&& run) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "5000";
  const bool real = first.find_first_not_of("0123456789") != std::string::npos;
  int n = real ? 0 : std::atoi(first.c_str());
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  EnergyTables tables;
  Structure residues;
  WorkArrays work;
  if (real) {
    tables = test::make_synthetic_tables(11);
    test::learn_backbone_tables(tables, test::backbone_training_files());
    std::ostringstream reader_messages;
    n = import_pdb(max_residues, first, residues, reader_messages).n;
    if (n < 6) {
      std::fprintf(stderr, "%s: fewer than 6 residues\n", first.c_str());
      return 2;
    }
    work.allocate(n);
    Diagnostics prepare_diagnostics;
    const auto t0 = std::chrono::steady_clock::now();
    prepare_structure(residues, work, tables, PrepNeeds::all(), prepare_diagnostics);
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("%s: n %d  prepare_structure %.4f s\n", first.c_str(), n,
                std::chrono::duration<double>(t1 - t0).count());
  } else {
    if (n < 6 || n > max_residues || repeats < 1) {
      std::fprintf(stderr, "usage: sas_triplet_packing_bench [n (6..%d) | FILE.pdb] [repeats]\n", max_residues);
      return 2;
    }
    fill_tables(tables);
    residues.resize(n);
    work.allocate(n);
    build(n, residues, work);
  }

  double e = 0.0;
  Diagnostics diagnostics;
  std::array<double, 6> packing_parts{};
  const double t_sas = best_seconds(repeats, [&] {
    diagnostics.clear();
    e = sas_ca_term(residues, work, tables, diagnostics);
  });
  std::printf("n %d  sas_ca_term   %.4f s  energy %.6f\n", n, t_sas, e);
  const double t_tri = best_seconds(repeats, [&] { e = triplet_term(residues, work, tables); });
  std::printf("n %d  triplet_term      %.4f s  energy %.6f\n", n, t_tri, e);
  const double t_pack = best_seconds(repeats, [&] { e = packing_term(residues, work, tables, packing_parts); });
  std::printf("n %d  packing_term  %.4f s  energy %.6f\n", n, t_pack, e);
  return 0;
}
