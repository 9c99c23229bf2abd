// write_decoys: the decoy generator's C-alpha models of one native chain
// (train/decoys.hpp), written out for tools that make them full-atom.
// Usage: write_decoys NATIVE POOL_LIST OUTDIR SEED [KINDS]
// POOL_LIST names the chains that threading windows and templates are drawn
// from, one file a line (the native itself is skipped by name). KINDS is a
// comma-separated choice of threading, perturbed, shuffled, template and
// near-native (default: template); the kinds left out make no decoys and
// draw no random numbers. OUTDIR (created if absent) receives one
// C-alpha-only PDB file per decoy, d001.pdb, d002.pdb, ..., residues
// numbered 1..n in the native's order with the native's residue names, and
// index.tsv: file, kind, label, TM-score and C-alpha RMSD against the native
// (the generator's own figures). The same inputs and seed give the same files.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/residue.hpp"
#include "train/decoys.hpp"
#include "train/validation.hpp"

namespace {

void write_trace(const std::string& path, const std::vector<int>& type, const std::vector<cg::Vec3>& ca) {
  std::ofstream out(path);
  for (std::size_t i = 0; i < ca.size(); ++i) {
    // A coordinate must fit its 8.3 field, or the columns after it shift.
    for (const double x : ca[i])
      if (!(std::abs(x) < 9999.9995)) throw std::runtime_error(path + ": a coordinate does not fit a PDB field");
    char line[512];
    std::snprintf(line, sizeof line, "ATOM  %5zu  CA  %.3s A%4zu    %8.3f%8.3f%8.3f  1.00  0.00           C\n", i + 1,
                  std::string(cg::residue_name(type[i])).c_str(), i + 1, ca[i][0], ca[i][1], ca[i][2]);
    out << line;
  }
  out << "TER\nEND\n";
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::cerr << "usage: write_decoys NATIVE POOL_LIST OUTDIR SEED [KINDS]\n";
    return 2;
  }
  try {
    const std::string kinds = argc > 5 ? argv[5] : "template";
    auto wanted = [&](const std::string& k) { return ("," + kinds + ",").find("," + k + ",") != std::string::npos; };
    cg::DecoyOptions options;
    if (!wanted("threading")) options.threadings = 0;
    if (!wanted("perturbed")) options.perturb_targets.clear();
    if (!wanted("shuffled")) options.shuffles = 0;
    if (!wanted("template")) options.templates = 0;
    if (!wanted("near-native")) options.near_natives = 0;

    const std::vector<cg::Chain> natives = cg::read_chains({argv[1]}, std::cerr);
    if (natives.empty()) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::ifstream list(argv[2]);
    if (!list) throw std::runtime_error(std::string("cannot open ") + argv[2]);
    const std::vector<cg::Chain> pool = cg::read_chains(cg::read_name_list(list, argv[2]), std::cerr);
    const std::uint64_t seed = std::strtoull(argv[4], nullptr, 10);

    const std::vector<cg::Decoy> decoys = cg::make_decoys(natives[0], pool, options, seed);
    const std::filesystem::path dir(argv[3]);
    std::filesystem::create_directories(dir);
    std::ofstream index(dir / "index.tsv");
    index << "file\tkind\tlabel\ttm\trmsd\n";
    int k = 0;
    for (const cg::Decoy& d : decoys) {
      char file[32];
      std::snprintf(file, sizeof file, "d%03d.pdb", ++k);
      write_trace((dir / file).string(), d.type, d.ca);
      char figures[64];
      std::snprintf(figures, sizeof figures, "%.4f\t%.3f", d.tm, d.rmsd);
      index << file << '\t' << cg::to_string(d.kind) << '\t' << d.label << '\t' << figures << '\n';
    }
    if (!index) throw std::runtime_error("cannot write " + (dir / "index.tsv").string());
  } catch (const std::exception& e) {
    std::cerr << "write_decoys: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
