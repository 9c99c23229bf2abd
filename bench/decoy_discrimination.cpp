// decoy_discrimination: how well a parameter set ranks real chains above
// decoys made from them (threading onto other chains, perturbed traces,
// shuffled sequences; see train/decoys.hpp).
// Usage: decoy_discrimination [PARAMDIR [MAX_NATIVES]] < list-of-pdb-files
// Threading windows are drawn from the listed chains themselves. Per decoy
// kind it prints the fraction of natives with a lower energy than all their
// decoys, the mean Z-score of the native energy among its decoys (negative
// is good) and the mean Spearman correlation of energy with C-alpha RMSD
// (native included at RMSD 0); then the same figures for each weighted term
// alone.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

#include "energy/ca_energy.hpp"
#include "train/decoys.hpp"
#include "train/validation.hpp"

namespace {

constexpr int n_terms = 7;
const char* term_names[n_terms + 1] = {"pairwise", "sas", "hbond", "short_range", "three_body", "packing",
                                        "triplet", "total"};

// Weighted term energies and the total of one trace.
std::array<double, n_terms + 1> score(const std::vector<int>& type, const std::vector<cg::Vec3>& ca,
                                      const cg::EnergyTables& tables, const cg::Weights& w) {
  cg::ResidueArray res = cg::trace_residues(type, ca);
  cg::TermEnergies t;
  std::ostringstream quiet;
  const double e = cg::ca_energy(static_cast<int>(type.size()), res, tables, w, t, quiet);
  return {w.r_pairwise * t.energy_pairwise, w.r_sas_ca * t.energy_sas_ca, w.r_hbond_ca * t.energy_hbond_ca,
          w.r_sr * t.energy_sr,             w.r_3body * t.energy_3body,   w.r_packing * t.energy_packing,
          w.r_tri * t.energy_tri,           e};
}

struct Figures {
  long natives = 0, first = 0;
  double z = 0.0, rho = 0.0;
  long rho_count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "energydata";
  const long max_natives = argc > 2 ? std::atol(argv[2]) : -1;
  const cg::EnergyTables tables = cg::load_parameter_set(dir);
  const cg::Weights w{};
  const std::vector<cg::Chain> chains = cg::read_chains(cg::read_name_list(std::cin));
  const cg::DecoyOptions options;
  // [kind][term]
  std::array<std::array<Figures, n_terms + 1>, 3> fig{};
  long decoys_made = 0;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    if (max_natives >= 0 && static_cast<long>(c) >= max_natives) break;
    const cg::Chain& native = chains[c];
    if (native.size() < 6) continue;
    const auto decoys = cg::make_decoys(native, chains, options, 1000003ULL * (c + 1));
    decoys_made += static_cast<long>(decoys.size());
    const auto e_native = score(native.type, native.ca, tables, w);
    std::array<std::vector<std::array<double, n_terms + 1>>, 3> e;
    std::array<std::vector<double>, 3> rmsd;
    for (const auto& d : decoys) {
      const int k = static_cast<int>(d.kind);
      e[k].push_back(score(d.type, d.ca, tables, w));
      rmsd[k].push_back(d.rmsd);
    }
    for (int k = 0; k < 3; ++k) {
      if (e[k].size() < 2) continue;
      for (int term = 0; term <= n_terms; ++term) {
        Figures& f = fig[k][term];
        double mean = 0, sd = 0, lowest = 1e300;
        for (const auto& v : e[k]) {
          mean += v[term];
          lowest = std::min(lowest, v[term]);
        }
        mean /= static_cast<double>(e[k].size());
        for (const auto& v : e[k]) sd += (v[term] - mean) * (v[term] - mean);
        sd = std::sqrt(sd / static_cast<double>(e[k].size()));
        ++f.natives;
        if (e_native[term] < lowest) ++f.first;
        if (sd > 0) f.z += (e_native[term] - mean) / sd;
        if (k != static_cast<int>(cg::DecoyKind::shuffled)) {
          std::vector<double> x{0.0}, y{e_native[term]};
          for (std::size_t m = 0; m < e[k].size(); ++m) {
            x.push_back(rmsd[k][m]);
            y.push_back(e[k][m][term]);
          }
          f.rho += cg::spearman(x, y);
          ++f.rho_count;
        }
      }
    }
    if ((c + 1) % 50 == 0) std::fprintf(stderr, "%zu natives\n", c + 1);
  }
  std::printf("decoy discrimination with %s/: %ld decoys\n", dir.c_str(), decoys_made);
  for (int term = n_terms; term >= 0; --term) {
    std::printf("%-12s", term_names[term]);
    for (int k = 0; k < 3; ++k) {
      const Figures& f = fig[k][term];
      const double nn = f.natives ? static_cast<double>(f.natives) : 1.0;
      std::printf("  %s: first %5.1f %% Z %6.2f", cg::to_string(static_cast<cg::DecoyKind>(k)).c_str(),
                  100.0 * f.first / nn, f.z / nn);
      if (f.rho_count) std::printf(" rho %5.2f", f.rho / static_cast<double>(f.rho_count));
    }
    std::printf("%s\n", term == n_terms ? "   (natives: see counts below)" : "");
  }
  for (int k = 0; k < 3; ++k)
    std::printf("%s: %ld natives with decoys\n", cg::to_string(static_cast<cg::DecoyKind>(k)).c_str(),
                fig[k][n_terms].natives);
  return 0;
}
