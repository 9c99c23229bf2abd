// How scoring cost grows with the size of a structure, and what the table
// load, the small chains of the training set and a second thread cost.
//
// Usage (from the project folder, which holds energydata/):
//   scale_bench PDB CHAIN_DIR     e.g. ../shared/structures/2btv.pdb /tmp/chains/chains
//
// Every size is measured in a fresh child process (this program run with
// "--child"), so that each peak memory figure is that of a whole process
// which loaded the tables and scored one structure. CPU times are user +
// system (getrusage), the fastest of three evaluations.
//
// Printed figures:
//   load           CPU of loading the tables, no structure (fastest of 5 runs)
//   size N         CPU of scoring the first N residues of PDB after the load,
//                  and the peak resident memory of that process
//   ratio          time(5000) / time(1000)
//   chains         CPU per chain (read + score) of the first 1,000 files of
//                  CHAIN_DIR in name order, beyond the load
//   threads        wall time of the same 1,000 chains on one and two threads
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/residue.hpp"
#include "driver/score_run.hpp"
#include "energy/ca_energy.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double peak_megabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes on Linux
}

constexpr int repeats = 3;

// Child: load, read the first n residues (0: all), score them `repeats`
// times; prints "n cpu_load cpu_score peak_mb energy".
int child(const char* pdb, int n) {
  const double t0 = cpu_seconds();
  const cg::EnergyTables tables = cg::init("./", "energydata/");
  const double t1 = cpu_seconds();
  // Records as the driver grows them: doubled until the structure fits or
  // reaches n.
  cg::ResidueArray residues(n > 0 ? std::min(n, cg::max_residues) : cg::max_residues);
  std::ostringstream messages;
  cg::ImportStatus read;
  for (;;) {
    read = cg::import_pdb(residues.capacity(), pdb, residues, messages);
    if (!read.over_capacity || (n > 0 && residues.capacity() >= n)) break;
    residues.records.resize(static_cast<std::size_t>(n > 0 ? std::min(n, 2 * residues.capacity())
                                                           : 2 * residues.capacity()));
  }
  const cg::Weights weights;
  cg::TermEnergies terms;
  cg::WorkArrays work;
  double best = 1e30, e = 0.0;
  for (int r = 0; r < repeats; ++r) {
    cg::ResidueArray copy = residues;
    const double s = cpu_seconds();
    e = cg::ca_energy(read.n, copy, tables, weights, terms, messages, work);
    best = std::min(best, cpu_seconds() - s);
  }
  std::printf("%d %.6f %.6f %.1f %.6f\n", read.n, t1 - t0, best, peak_megabytes(), e);
  return 0;
}

struct ChildResult {
  int n = 0;
  double load = 0, score = 0, peak = 0, energy = 0;
};

ChildResult run_child(const std::string& self, const std::string& pdb, int n) {
  const std::string cmd = self + " --child " + pdb + " " + std::to_string(n);
  ChildResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr || std::fscanf(p, "%d %lf %lf %lf %lf", &r.n, &r.load, &r.score, &r.peak, &r.energy) != 5) {
    std::fprintf(stderr, "scale_bench: child run failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  pclose(p);
  return r;
}

// Scores `names` through the driver loop on `threads` threads; wall seconds.
double score_batch(const std::vector<std::string>& names, const cg::EnergyTables& tables, int threads,
                   double& cpu) {
  std::string list;
  for (const auto& n : names) list += n + "\n";
  std::istringstream in(list);
  std::ostringstream out, err;
  cg::RunOptions options;
  options.threads = threads;
  const double c0 = cpu_seconds();
  const auto w0 = std::chrono::steady_clock::now();
  cg::score_names(in, out, err, tables, cg::Weights{}, options);
  const auto w1 = std::chrono::steady_clock::now();
  cpu = cpu_seconds() - c0;
  return std::chrono::duration<double>(w1 - w0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], std::atoi(argv[3]));
  if (argc != 3) {
    std::fprintf(stderr, "usage: scale_bench PDB CHAIN_DIR (run where energydata/ is)\n");
    return 2;
  }
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string pdb = argv[1];

  double load = 1e30;
  for (int r = 0; r < 5; ++r) load = std::min(load, run_child(self, pdb, 3).load);
  std::printf("load: %.1f ms CPU (fastest of 5 processes)\n", 1e3 * load);

  double t1000 = 0, t5000 = 0;
  for (int n : {250, 1000, 2000, 5000, 0}) {
    const ChildResult r = run_child(self, pdb, n);
    std::printf("size %5d: scoring %.4f s CPU after the load, peak %.1f MB, energy %.6f\n", r.n, r.score, r.peak,
                r.energy);
    if (n == 1000) t1000 = r.score;
    if (n == 5000) t5000 = r.score;
  }
  std::printf("ratio time(5000)/time(1000): %.2f\n", t5000 / t1000);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
    if (entry.path().extension() == ".pdb") names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  if (names.size() > 1000) names.resize(1000);
  const cg::EnergyTables tables = cg::init("./", "energydata/");
  double cpu1 = 1e30, wall1 = 1e30, wall2 = 1e30, cpu = 0;
  for (int r = 0; r < repeats; ++r) {
    wall1 = std::min(wall1, score_batch(names, tables, 1, cpu));
    cpu1 = std::min(cpu1, cpu);
    wall2 = std::min(wall2, score_batch(names, tables, 2, cpu));
  }
  std::printf("chains: %zu, %.3f ms CPU per chain beyond the load (one thread)\n", names.size(),
              1e3 * cpu1 / static_cast<double>(names.size()));
  std::printf("threads: one %.3f s wall, two %.3f s wall, speed-up %.2fx\n", wall1, wall2, wall1 / wall2);
  return 0;
}
