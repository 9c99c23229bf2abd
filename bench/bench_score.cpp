// Time and peak memory of scoring: one large structure, and a batch of many
// structures of ordinary size, with a synthetic parameter set whose backbone
// rows are learned from real structures.
//
//   bench_score large [file]        scores one file (default: 4jsv.pdb, 2750 residues)
//   bench_score batch [count]       scores the shared structures in turn until
//                                   count structures (default 1000) are done
//
// Each mode is best run in its own process: the peak resident size reported
// (getrusage ru_maxrss) is that of the whole process so far.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/structure.hpp"
#include "energy/ca_energy.hpp"
#include "io/pdb_reader.hpp"
#include "support/learned_backbone.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"

namespace {

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Scored {
  int n = 0;
  double e = 0.0;
  bool scored = false;
};

// Reads and scores one file as the scoring program does; the reader's
// messages and the scoring diagnostics are collected and dropped.
Scored score_file(const std::string& path, cg::Structure& residues, const cg::EnergyTables& tables,
                  const cg::Weights& weights, cg::WorkArrays& work) {
  std::ostringstream messages;
  const cg::ImportStatus status = cg::import_pdb(cg::max_residues, path, residues, messages);
  Scored s;
  s.n = status.n;
  if (status.over_capacity || status.n < 3) return s;
  cg::TermEnergies terms;
  cg::Diagnostics diagnostics;
  s.e = cg::ca_energy(residues, tables, weights, terms, diagnostics, work);
  s.scored = true;
  return s;
}

// The shared structures in PDB format that fit the residue array, in name order.
std::vector<std::string> batch_files(const std::string& dir, cg::Structure& residues) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<std::string> fitting;
  for (const auto& f : files) {
    std::ostringstream messages;
    const cg::ImportStatus status = cg::import_pdb(cg::max_residues, f, residues, messages);
    if (!status.over_capacity && status.n >= 3) fitting.push_back(f);
  }
  return fitting;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "large";
  const std::string structures = cg::test::shared_dir() + "/structures";
  // Synthetic energies; backbone rows learned from real structures, so that
  // rebuilt backbones carry hydrogen bonds, helices and ladders as real
  // parameters would give.
  cg::EnergyTables tables = cg::test::make_synthetic_tables(1);
  cg::test::learn_backbone_tables(tables, cg::test::backbone_training_files());
  const cg::Weights weights;
  cg::Structure residues(cg::max_residues);
  cg::WorkArrays work;  // reused over the run, as the scoring program does
  const long rss_before = peak_rss_kib();

  if (mode == "large") {
    const std::string file = argc > 2 ? argv[2] : structures + "/4jsv.pdb";
    const auto start = std::chrono::steady_clock::now();
    const Scored s = score_file(file, residues, tables, weights, work);
    const double t = seconds_since(start);
    if (!s.scored) {
      std::fprintf(stderr, "%s: not scored (%d residues)\n", file.c_str(), s.n);
      return 1;
    }
    std::printf("large: %s, %d residues: %.3f s, total %.3f; peak RSS %ld KiB (%ld KiB before scoring)\n",
                file.c_str(), s.n, t, s.e, peak_rss_kib(), rss_before);
    return 0;
  }
  if (mode == "batch") {
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const std::vector<std::string> files = batch_files(structures, residues);
    if (files.empty()) {
      std::fprintf(stderr, "%s: no structure to score\n", structures.c_str());
      return 1;
    }
    long residues_scored = 0;
    int largest = 0;
    double checksum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < count; ++k) {
      const Scored s = score_file(files[static_cast<std::size_t>(k) % files.size()], residues, tables, weights, work);
      residues_scored += s.n;
      largest = std::max(largest, s.n);
      if (std::isfinite(s.e)) checksum += s.e;
    }
    const double t = seconds_since(start);
    std::printf(
        "batch: %d structures (%zu distinct files, %ld residues, largest %d): %.3f s, %.3f ms per structure; "
        "peak RSS %ld KiB (checksum %.6g)\n",
        count, files.size(), residues_scored, largest, t, 1000.0 * t / count, peak_rss_kib(), checksum);
    return 0;
  }
  std::fprintf(stderr, "usage: bench_score large [file] | batch [count]\n");
  return 2;
}
