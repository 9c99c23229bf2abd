// extended_discrimination: the decoy figures of decoy_discrimination (same
// natives, decoys and seed) for the seven-term total, the orientation-pair
// energy alone and total + w x orientation, and the choice of w.
// Usage: extended_discrimination PARAMDIR [MAX_NATIVES [W ...]] < list-of-pdb-files
// PARAMDIR holds the seven-term tables and orientation_pair.tsv; threading
// windows and templates are drawn from the listed chains. MAX_NATIVES < 0:
// every listed chain is a native. The weights W (default: the grid below)
// are each measured; with more than one, the line "chosen" names the weight with the most
// negative template Spearman(E, TM) among those whose near-native natives
// first is not below the seven-term total's (the rule by which the shipped
// weight is chosen on training families).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "train/orientation_fit.hpp"
#include "train/validation.hpp"

namespace {

constexpr std::uint64_t validation_decoy_seed = 1;  // as decoy_discrimination

void print_row(const char* name, const cg::KindTable& fig) {
  for (int k = 0; k < cg::n_decoy_kinds; ++k) {
    const cg::KindFigures& f = fig[k];
    if (f.natives == 0) continue;
    std::printf("%-16s %-12s first %5.1f %%  Z %6.2f", name, cg::to_string(static_cast<cg::DecoyKind>(k)).c_str(),
                100.0 * f.first, f.z);
    if (f.has_rho) std::printf("  rho(E,RMSD) %5.2f", f.rho);
    if (f.has_tm) std::printf("  rho(E,TM) %5.2f  loss %.3f", f.rho_tm, f.loss);
    std::printf("\n");
  }
}

cg::PerTerm factors(double total, double orientation) {
  cg::PerTerm f{};
  f[0] = total;
  f[1] = orientation;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "energydata";
  const long max_natives = argc > 2 ? std::atol(argv[2]) : -1;
  std::vector<double> weights;
  for (int a = 3; a < argc; ++a) weights.push_back(std::atof(argv[a]));
  if (weights.empty()) weights = {0.0, 0.05, 0.1, 0.15, 0.2, 0.3, 0.4, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0};
  const cg::EnergyTables tables = cg::load_parameter_set(dir);
  const cg::OrientationTable orientation = cg::load_orientation_table(dir);
  const std::vector<cg::Chain> pool = cg::read_chains(cg::read_name_list(std::cin), std::cerr);
  std::vector<cg::Chain> natives = pool;
  if (max_natives >= 0 && static_cast<long>(natives.size()) > max_natives) {
    // Natives evenly over the list.
    std::vector<cg::Chain> every;
    for (long k = 0; k < max_natives; ++k)
      every.push_back(pool[static_cast<std::size_t>(k * static_cast<long>(pool.size()) / max_natives)]);
    natives = every;
  }
  const cg::DecoyOptions options;
  const auto sets =
      cg::score_extended_decoy_sets(natives, pool, tables, orientation, options, validation_decoy_seed, std::cerr);
  long decoys = 0;
  for (const auto& s : sets) decoys += static_cast<long>(s.decoy.size());
  std::printf("extended discrimination with %s/: %zu natives, %ld decoys, table weight %g\n", dir.c_str(),
              sets.size(), decoys, orientation.weight);
  const cg::KindTable seven = cg::discrimination(sets, factors(1.0, 0.0));
  print_row("seven_terms", seven);
  print_row("orientation", cg::discrimination(sets, factors(0.0, 1.0)));
  cg::PerTerm table_total{};
  table_total[2] = 1.0;  // the table's extended_total, term factors included
  print_row("extended(table)", cg::discrimination(sets, table_total));
  const int near = static_cast<int>(cg::DecoyKind::near_native);
  const int templ = static_cast<int>(cg::DecoyKind::template_based);
  double chosen = 0.0, best_rho = seven[templ].rho_tm;
  for (const double w : weights) {
    const cg::KindTable f = cg::discrimination(sets, factors(1.0, w));
    std::printf("w %-6g near-native first %5.1f %%  Z %5.2f  n %ld | template first %5.1f %%  Z %5.2f  rho(E,TM) "
                "%5.2f  loss %.3f  n %ld | threading first %5.1f %% | perturbed first %5.1f %%\n",
                w, 100.0 * f[near].first, f[near].z, f[near].natives, 100.0 * f[templ].first, f[templ].z,
                f[templ].rho_tm, f[templ].loss, f[templ].natives,
                100.0 * f[static_cast<int>(cg::DecoyKind::threading)].first,
                100.0 * f[static_cast<int>(cg::DecoyKind::perturbed)].first);
    if (f[near].first >= seven[near].first && f[templ].rho_tm < best_rho) {
      best_rho = f[templ].rho_tm;
      chosen = w;
    }
  }
  // One weight given (the validation measures the table's): nothing to choose.
  if (weights.size() > 1)
    std::printf("chosen w %g (template rho(E,TM) %.3f; seven terms %.3f)\n", chosen, best_rho, seven[templ].rho_tm);
  return 0;
}
