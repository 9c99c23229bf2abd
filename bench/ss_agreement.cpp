// Agreement of `cgtool ss` (full-atom and C-alpha assignments) with the
// HELIX and SHEET records of the shared structures: per file and in total,
// the share of recorded helix/strand residues assigned H/S (recall), the
// share of assigned H/S residues that the records confirm (precision), and
// the three-state agreement.
//
// Usage: ss_agreement [STRUCTURE_DIR] (default: the shared structures).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ss_records.hpp"
#include "support/support.hpp"
#include "toolkit/cgtool_commands.hpp"

namespace {

double percent(int part, int whole) { return whole == 0 ? 0.0 : 100.0 * part / whole; }

void print_row(const char* name, const char* mode, const cg::test::SsAgreement& a) {
  std::printf("%-10s %-4s %6d  helix %5.1f%% / %5.1f%%  strand %5.1f%% / %5.1f%%  3-state %5.1f%%\n", name, mode,
              a.residues, percent(a.helix_found, a.helix_recorded), percent(a.helix_correct, a.helix_assigned),
              percent(a.strand_found, a.strand_recorded), percent(a.strand_correct, a.strand_assigned),
              percent(a.same_state, a.residues));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? std::string(argv[1]) : cg::test::shared_dir() + "/structures";
  // Structures with HELIX/SHEET records, full backbone, within capacity.
  const std::vector<std::string> files = {"1crn", "1ubq", "1aki", "4lzt", "1dpx", "2igd", "1a8o", "2hbb",
                                          "1orc", "1yu8", "3ptb", "3o5r", "1dix", "5eep", "4hhb", "1a0q",
                                          "1o1z", "2src", "5h73", "1r1j", "2d0f", "1igy", "1gzm", "1kmk"};
  std::printf("file       mode  resid  helix recall/precision  strand recall/precision  3-state\n");
  cg::test::SsAgreement total_full, total_ca;
  for (const std::string& id : files) {
    const std::string path = dir + "/" + id + ".pdb";
    const std::string recorded = cg::test::recorded_ss(path);
    for (bool ca : {false, true}) {
      std::ostringstream out, err;
      cg::cgtool_ss(path, ca, out, err);
      std::string letters = out.str();
      if (!letters.empty() && letters.back() == '\n') letters.pop_back();
      if (letters.size() != recorded.size()) {
        std::printf("%-10s %-4s residue count differs (%zu vs %zu), skipped\n", id.c_str(), ca ? "ca" : "full",
                    letters.size(), recorded.size());
        continue;
      }
      const auto a = cg::test::compare_ss(recorded, letters);
      print_row(id.c_str(), ca ? "ca" : "full", a);
      (ca ? total_ca : total_full) += a;
    }
  }
  print_row("TOTAL", "full", total_full);
  print_row("TOTAL", "ca", total_ca);
  return 0;
}
