// Times the per-structure preparation (backbone rebuild, C-alpha secondary
// structure and the work arrays) on a long chain and on many small ones.
// Prints one line per case: residues, structures, seconds per structure.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "support/traces.hpp"

namespace {

// A compact C-alpha trace: helix stretches of 12 residues joined by turns,
// wound onto a sphere-like path so that many pairs fall within 9 A.
std::vector<cg::Vec3> long_chain(int n) {
  std::vector<cg::Vec3> ca = cg::test::alpha_helix_trace(n);
  for (int i = 0; i < n; ++i) {
    const double t = i / 12;  // segment index
    ca[static_cast<std::size_t>(i)][0] += 10.0 * std::cos(0.7 * t) * (t / 10.0);
    ca[static_cast<std::size_t>(i)][1] += 10.0 * std::sin(0.7 * t) * (t / 10.0);
    ca[static_cast<std::size_t>(i)][2] = ca[static_cast<std::size_t>(i)][2] - 1.5 * i + 1.5 * (i % 12) + 3.0 * t;
  }
  return ca;
}

void run(int n, int structures, const cg::Weights& w, const char* what) {
  auto tables = std::make_unique<cg::EnergyTables>();
  for (int k = 1; k <= cg::backbone_rows; ++k) {
    tables->frame_n(1, k) = 2.45, tables->frame_n(3, k) = 1.05;
    tables->frame_o(1, k) = 1.95, tables->frame_o(3, k) = -1.15;
    tables->frame_c(1, k) = 1.35, tables->frame_c(3, k) = -0.15;
    tables->frame_h(1, k) = 2.95, tables->frame_h(3, k) = 1.95;
  }
  const std::vector<cg::Vec3> ca = long_chain(n);
  cg::Diagnostics diagnostics;
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < structures; ++s) {
    cg::Structure r = cg::test::residues_from_trace(ca);
    cg::WorkArrays work(n);
    diagnostics.clear();
    cg::prepare_structure(r, work, *tables, cg::prep_needs(w), diagnostics);
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-28s residues %5d structures %6d  %.6f s per structure\n", what, n, structures, secs / structures);
}

}  // namespace

int main() {
  const cg::Weights all{};
  cg::Weights hbond_only = cg::Weights::all_off();
  hbond_only[cg::Term::hbond] = 0.3;
  run(5000, 3, all, "all terms");
  run(5000, 3, hbond_only, "hbond only");
  cg::Weights sr_only = cg::Weights::all_off();
  sr_only[cg::Term::short_range] = 0.6;
  run(5000, 3, sr_only, "short range only");
  cg::Weights sas_only = cg::Weights::all_off();
  sas_only[cg::Term::sas] = 2.5;
  run(5000, 3, sas_only, "solvent accessibility only");
  cg::Weights pair_only = cg::Weights::all_off();
  pair_only[cg::Term::pairwise] = 0.3;
  run(5000, 3, pair_only, "pairwise only");
  run(1000, 10, all, "all terms");
  run(60, 20000, all, "all terms");
}
