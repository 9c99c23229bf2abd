// Cost of scoring real chains once the tables are loaded and the files read:
// the preparation and the seven terms, as the scoring program runs them (one
// WorkArrays reused from chain to chain, default weights).
//
// Usage (from the project folder, which holds energydata/):
//   chain_batch CHAIN_DIR [COUNT [PASSES]]
//       e.g. chain_batch /tmp/chains/chains 1000 after ../shared/training/unpack /tmp/chains
//
// Reads the first COUNT (default 1000) .pdb files of CHAIN_DIR in name order
// into memory, then scores them all PASSES times (default 5) and prints the
// CPU milliseconds per chain of the fastest pass, with a checksum of the
// totals (the same on every pass and before and after any change that keeps
// the output). Only score_all does the scoring, so a profiler limited to it
// (bench/chain_batch_callgrind.sh: instructions and allocations per chain)
// sees nothing of the load or the reading.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/structure.hpp"
#include "energy/ca_energy.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"

namespace {

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Batch {
  std::vector<cg::Structure> chains;  // as read; scoring works on a copy
  long residues = 0;
};

Batch read_chains(const std::string& dir, std::size_t count) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".pdb") names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  if (names.size() > count) names.resize(count);
  Batch batch;
  for (const std::string& name : names) {
    cg::Structure residues;
    std::ostringstream messages;
    const cg::ImportStatus status = cg::import_pdb(cg::max_residues, name, residues, messages);
    if (!status.refused.empty() || status.over_capacity || status.n < 3) continue;
    batch.residues += status.n;
    batch.chains.push_back(std::move(residues));
  }
  return batch;
}

// Scores every chain of the batch; returns the sum of the finite totals.
// `scratch`, `work` and `diagnostics` are reused from chain to chain, as the
// scoring program reuses its own.
[[gnu::noinline]] double score_all(const Batch& batch, const cg::EnergyTables& tables, cg::Structure& scratch,
                                   cg::WorkArrays& work, cg::Diagnostics& diagnostics) {
  const cg::Weights weights;
  cg::TermEnergies terms;
  double checksum = 0.0;
  for (const cg::Structure& chain : batch.chains) {
    scratch.residues.assign(chain.residues.begin(), chain.residues.end());
    diagnostics.clear();
    const double e = cg::ca_energy(scratch, tables, weights, terms, diagnostics, work);
    if (std::isfinite(e)) checksum += e;
  }
  return checksum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: chain_batch CHAIN_DIR [COUNT [PASSES]] (run where energydata/ is)\n");
    return 2;
  }
  const std::size_t count = argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : 1000;
  const int passes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const cg::EnergyTables tables = cg::init("./", "energydata/");
  const Batch batch = read_chains(argv[1], count);
  if (batch.chains.empty()) {
    std::fprintf(stderr, "chain_batch: no chain to score in %s\n", argv[1]);
    return 1;
  }
  cg::Structure scratch;
  cg::WorkArrays work;
  cg::Diagnostics diagnostics;
  double best = 1e30, checksum = 0.0;
  for (int p = 0; p < passes; ++p) {
    const double start = thread_cpu_seconds();
    checksum = score_all(batch, tables, scratch, work, diagnostics);
    best = std::min(best, thread_cpu_seconds() - start);
  }
  const double chains = static_cast<double>(batch.chains.size());
  std::printf("chains %zu, residues %ld (%.1f per chain): %.4f ms CPU per chain after the load, fastest of %d "
              "passes (checksum %.9g)\n",
              batch.chains.size(), batch.residues, static_cast<double>(batch.residues) / chains,
              1e3 * best / chains, passes, checksum);
  return 0;
}
