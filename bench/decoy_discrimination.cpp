// decoy_discrimination: how well a parameter set ranks real chains above
// decoys made from them (threading onto other chains, perturbed traces,
// shuffled sequences; see train/decoys.hpp).
// Usage: decoy_discrimination [PARAMDIR [MAX_NATIVES]] < list-of-pdb-files
// PARAMDIR is the parameter directory (default energydata). Threading
// windows are drawn from the listed chains themselves. Per decoy kind it
// prints the fraction of natives with a lower energy than all their decoys,
// the mean Z-score of the native energy among its decoys ((mean decoy E -
// native E) / SD: positive is good), the mean Spearman correlation of energy
// with C-alpha RMSD (native included at RMSD 0) and with TM-score (decoys
// only), and the model-selection loss (TM-score of the best decoy minus that
// of the lowest-energy one); then the same figures for each weighted term
// family alone.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "train/discrimination.hpp"
#include "train/validation.hpp"

namespace {

// Seed of the validation decoys (the trainer's scale fit uses another).
constexpr std::uint64_t validation_decoy_seed = 1;

void print_row(const char* name, const cg::KindTable& fig) {
  for (int k = 0; k < cg::n_decoy_kinds; ++k) {
    const cg::KindFigures& f = fig[k];
    if (f.natives == 0) continue;
    std::printf("%-12s %-12s first %5.1f %%  Z %6.2f", name, cg::to_string(static_cast<cg::DecoyKind>(k)).c_str(),
                100.0 * f.first, f.z);
    if (f.has_rho) std::printf("  rho(E,RMSD) %5.2f", f.rho);
    if (f.has_tm) std::printf("  rho(E,TM) %5.2f  loss %.3f", f.rho_tm, f.loss);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "energydata";
  const long max_natives = argc > 2 ? std::atol(argv[2]) : -1;
  const cg::EnergyTables tables = cg::load_parameter_set(dir);
  const std::vector<cg::Chain> pool = cg::read_chains(cg::read_name_list(std::cin), std::cerr);
  std::vector<cg::Chain> natives = pool;
  if (max_natives >= 0 && static_cast<long>(natives.size()) > max_natives) natives.resize(max_natives);
  const cg::DecoyOptions options;
  const auto sets = cg::score_decoy_sets(natives, pool, tables, options, validation_decoy_seed, std::cerr);
  long decoys = 0;
  for (const auto& s : sets) decoys += static_cast<long>(s.decoy.size());
  std::printf("decoy discrimination with %s/: %zu natives, %ld decoys\n", dir.c_str(), sets.size(), decoys);
  cg::PerTerm all;
  all.fill(1.0);
  const auto total = cg::discrimination(sets, all);
  print_row("total", total);
  for (const cg::Term t : cg::printed_terms) {
    cg::PerTerm one{};
    one[cg::term_index(t)] = 1.0;
    print_row(std::string(cg::term_info(t).name).c_str(), cg::discrimination(sets, one));
  }
  // Perturbed decoys by target RMSD: natives below both decoys of a target.
  std::printf("perturbed, natives below every decoy near each target RMSD:");
  for (double target : options.perturb_targets) {
    long natives = 0, below = 0;
    for (const auto& s : sets) {
      double native = 0.0;
      for (double v : s.native) native += v;
      bool any = false, all_above = true;
      for (std::size_t m = 0; m < s.decoy.size(); ++m) {
        if (s.kind[m] != cg::DecoyKind::perturbed || std::abs(s.rmsd[m] - target) > 0.2 * target) continue;
        double e = 0.0;
        for (double v : s.decoy[m]) e += v;
        any = true;
        all_above = all_above && native < e;
      }
      natives += any ? 1 : 0;
      below += any && all_above ? 1 : 0;
    }
    std::printf("  %.1f A %.1f %%", target, natives ? 100.0 * below / natives : 0.0);
  }
  std::printf("\n");
  for (int k = 0; k < cg::n_decoy_kinds; ++k)
    std::printf("%s: %ld natives with decoys\n", cg::to_string(static_cast<cg::DecoyKind>(k)).c_str(),
                total[k].natives);
  return 0;
}
