// backbone_rebuild: how closely the backbone rebuilt from the C-alpha trace
// with a parameter set matches the real N, C, O of real chains.
// Usage: backbone_rebuild [PARAMDIR] < list-of-pdb-files
// PARAMDIR is the parameter directory (default energydata). Prints RMSDs
// for inner trans units, cis units, unit 1 and N(1) separately; units
// whose C-alpha window (i-1 .. i+2) holds a break are left out.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "geometry/primitives.hpp"
#include "train/break_mask.hpp"
#include "train/validation.hpp"

namespace {

struct Sums {
  double n = 0, c = 0, o = 0;
  long units = 0;
  void add(double dn, double dc, double doo) {
    n += dn * dn;
    c += dc * dc;
    o += doo * doo;
    ++units;
  }
  void print(const char* what) const {
    if (units == 0) {
      std::printf("%-28s %8ld units\n", what, units);
      return;
    }
    const double u = static_cast<double>(units);
    std::printf("%-28s %8ld units  N %.3f  C %.3f  O %.3f  pooled %.3f A\n", what, units, std::sqrt(n / u),
                std::sqrt(c / u), std::sqrt(o / u), std::sqrt((n + c + o) / (3 * u)));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "energydata";
  const cg::EnergyTables tables = cg::load_parameter_set(dir);
  const auto names = cg::read_name_list(std::cin);
  Sums inner, cis, first;
  double n1 = 0;
  long n1_count = 0, skipped = 0, chains = 0;
  cg::Weights backbone_only = cg::Weights::all_off();
  cg::Diagnostics ignored;
  for (const auto& name : names) {
    std::ostringstream quiet;
    const cg::Chain chain = cg::read_chain(name, quiet);
    if (!chain.refused.empty()) {
      std::cerr << chain.refused << " (chain left out)\n";
      continue;
    }
    const int n = chain.size();
    if (n < 4) continue;
    ++chains;
    cg::Structure res = cg::trace_residues(chain.type, chain.ca);
    cg::WorkArrays work(n);
    ignored.clear();
    cg::prepare_structure(res, work, tables, cg::prep_needs(backbone_only), ignored);
    const cg::BreakMask mask = cg::make_break_mask(chain.ca);
    for (int i = 1; i <= n - 1; ++i) {
      if (!mask.clean(i - 1, i + 2)) {
        ++skipped;
        continue;
      }
      const double dn = cg::point_distance(res(i + 1).atom(cg::slot_n), chain.n_of(i + 1));
      const double dc = cg::point_distance(res(i).atom(cg::slot_c), chain.c_of(i));
      const double doo = cg::point_distance(res(i).atom(cg::slot_o), chain.o_of(i));
      if (i == 1)
        first.add(dn, dc, doo);
      else if (res(i + 1).cis_peptide)
        cis.add(dn, dc, doo);
      else
        inner.add(dn, dc, doo);
    }
    if (mask.clean(1, 3)) {
      const double d = cg::point_distance(res(1).atom(cg::slot_n), chain.n_of(1));
      n1 += d * d;
      ++n1_count;
    }
  }
  std::printf("backbone rebuild with %s/ on %ld chains (%ld units skipped: break in window)\n", dir.c_str(),
              chains, skipped);
  inner.print("trans units 2..n-1");
  cis.print("cis units");
  first.print("unit 1");
  std::printf("%-28s %8ld atoms  RMSD %.3f A\n", "N(1)", n1_count,
              n1_count ? std::sqrt(n1 / static_cast<double>(n1_count)) : 0.0);
  return 0;
}
