// ss_q3: agreement of the C-alpha secondary structure (letters assigned on
// the backbone rebuilt with a parameter set) with DSSP on the real backbone.
// Usage: ss_q3 [PARAMDIR] < list-of-pdb-files
// Needs Debian's mkdssp (package dssp) on the PATH. Its letters map to three
// states: H, G, I -> H; E -> S; everything else -> L. Chains whose DSSP
// residue count differs from the reader's are left out and counted.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "train/validation.hpp"

namespace fs = std::filesystem;

namespace {

int state_of(char c) { return c == 'H' ? 0 : c == 'S' ? 1 : 2; }

// Three-state DSSP letters in file order, or an empty string on failure.
std::string dssp_letters(const std::string& pdb, const fs::path& tmp) {
  const fs::path in = tmp / "in.pdb", out = tmp / "out.dssp";
  {
    std::ofstream o(in);
    std::ifstream i(pdb);
    o << "HEADER    PROTEIN                                 01-JAN-00   XXXX              \n"
      << "CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1          \n"
      << i.rdbuf();
  }
  fs::remove(out);
  const std::string cmd = "mkdssp --output-format dssp '" + in.string() + "' '" + out.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "";
  std::ifstream d(out);
  std::string line, letters;
  bool body = false;
  while (std::getline(d, line)) {
    if (!body) {
      body = line.rfind("  #  RESIDUE", 0) == 0;
      continue;
    }
    if (line.size() < 17 || line[13] == '!') continue;  // chain-break marker line
    const char s = line[16];
    letters += (s == 'H' || s == 'G' || s == 'I') ? 'H' : s == 'E' ? 'S' : 'L';
  }
  return letters;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "energydata";
  const cg::EnergyTables tables = cg::load_parameter_set(dir);
  const auto names = cg::read_name_list(std::cin);
  const fs::path tmp = fs::temp_directory_path() / ("ss_q3." + std::to_string(getpid()));
  fs::create_directories(tmp);
  std::array<std::array<long, 3>, 3> confusion{};  // [dssp][ca]
  long chains = 0, mismatched = 0;
  const cg::Weights all_terms{};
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
    const std::string ref = dssp_letters(name, tmp);
    if (static_cast<int>(ref.size()) != n) {
      ++mismatched;
      continue;
    }
    ++chains;
    cg::Structure res = cg::trace_residues(chain.type, chain.ca);
    cg::WorkArrays work(n);
    ignored.clear();
    cg::prepare_structure(res, work, tables, cg::prep_needs(all_terms), ignored);
    for (int i = 1; i <= n; ++i) ++confusion[state_of(ref[i - 1])][state_of(res(i).ss)];
  }
  fs::remove_all(tmp);
  long total = 0, right = 0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      total += confusion[a][b];
      if (a == b) right += confusion[a][b];
    }
  std::printf("secondary structure with %s/ on %ld chains (%ld left out: DSSP residue count differs)\n",
              dir.c_str(), chains, mismatched);
  std::printf("Q3 %.2f %% over %ld residues\n", total ? 100.0 * right / total : 0.0, total);
  const char* names3 = "HSL";
  for (int s = 0; s < 3; ++s) {
    long ref = 0, pred = 0;
    for (int x = 0; x < 3; ++x) {
      ref += confusion[s][x];
      pred += confusion[x][s];
    }
    std::printf("%c  recall %.2f %%  precision %.2f %%  (DSSP %ld, C-alpha %ld)\n", names3[s],
                ref ? 100.0 * confusion[s][s] / ref : 0.0, pred ? 100.0 * confusion[s][s] / pred : 0.0, ref, pred);
  }
  return 0;
}
