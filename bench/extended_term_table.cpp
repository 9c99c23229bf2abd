// extended_term_table: every native and decoy of decoy_discrimination (same
// natives, decoys and seed), one row each, with the seven weighted terms and
// the unweighted orientation-pair energy apart, for fitting and studying
// combinations of them outside the program.
// Usage: extended_term_table PARAMDIR [MAX_NATIVES] < list-of-pdb-files > table.tsv
// Columns: set (the native's position among the natives), kind ("native" or
// the decoy kind), TM-score and C-alpha RMSD to the native (1 and 0 for the
// native), the seven terms in printed order, orientation, and half_sphere
// when the table has a half-sphere block.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "train/orientation_fit.hpp"
#include "train/validation.hpp"

namespace {

constexpr std::uint64_t validation_decoy_seed = 1;  // as decoy_discrimination

struct Extra {
  double orientation, half_sphere;
};

void print_terms(const cg::PerTerm& terms, const Extra& extra, bool half_sphere) {
  for (const cg::Term t : cg::printed_terms) std::printf("\t%.6f", terms[cg::term_index(t)]);
  std::printf("\t%.6f", extra.orientation);
  if (half_sphere) std::printf("\t%.6f", extra.half_sphere);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "energydata";
  const long max_natives = argc > 2 ? std::atol(argv[2]) : -1;
  const cg::EnergyTables tables = cg::load_parameter_set(dir);
  const cg::OrientationTable orientation = cg::load_orientation_table(dir);
  const std::vector<cg::Chain> pool = cg::read_chains(cg::read_name_list(std::cin), std::cerr);
  std::vector<cg::Chain> natives = pool;
  if (max_natives >= 0 && static_cast<long>(natives.size()) > max_natives) natives.resize(max_natives);
  const cg::DecoyOptions options;
  // Each trace is scored once: its weighted terms go into the sets, its
  // orientation and half-sphere energies into `extras`, in the order the
  // traces are scored (each set's native, then its decoys).
  std::vector<Extra> extras;
  const bool half_sphere = orientation.has_half_sphere;
  const auto sets = cg::score_decoy_sets(
      natives, pool, options, validation_decoy_seed,
      [&](const std::vector<int>& type, const std::vector<cg::Vec3>& ca) {
        const cg::ExtendedEnergy e = cg::extended_energy(type, ca, tables, orientation);
        extras.push_back({e.orientation, e.half_sphere});
        return e.weighted_terms;
      },
      std::cerr);
  std::printf("set\tkind\ttm\trmsd");
  for (const cg::Term t : cg::printed_terms) std::printf("\t%s", std::string(cg::term_info(t).name).c_str());
  std::printf("\torientation%s\n", half_sphere ? "\thalf_sphere" : "");
  std::size_t scored = 0;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const cg::DecoySetScores& set = sets[s];
    std::printf("%zu\tnative\t1\t0", s);
    print_terms(set.native, extras[scored++], half_sphere);
    for (std::size_t m = 0; m < set.decoy.size(); ++m) {
      std::printf("%zu\t%s\t%.4f\t%.4f", s, cg::to_string(set.kind[m]).c_str(), set.tm[m], set.rmsd[m]);
      print_terms(set.decoy[m], extras[scored++], half_sphere);
    }
  }
  return 0;
}
