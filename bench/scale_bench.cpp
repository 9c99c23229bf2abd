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
//                  fastest of three processes, and the largest peak resident
//                  memory of those processes
//   ratio          time(5000) / time(1000)
//   chains         CPU per chain (read + score) of the first 1,000 files of
//                  CHAIN_DIR in name order, beyond the load
//   threads        wall time of the same 1,000 chains on one and two threads
//                  (with the load average: on a shared machine a second
//                  thread only helps when a core is free), and the CPU the
//                  two-thread run spent against the one-thread run
//   stages         where the per-chain CPU goes: reading the file, parsing
//                  the records, the preparation (with its backbone rebuild
//                  and secondary structure apart) and each term, each the
//                  fastest of three passes over the same chains
//
// Each figure is printed beside its goal; the goals are no test, the
// figures on a busy machine move with its load.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/structure.hpp"
#include "driver/batch_run.hpp"
#include "driver/score_run.hpp"
#include "energy/ca_energy.hpp"
#include "energy/hbond_ca.hpp"
#include "energy/packing.hpp"
#include "energy/pairwise.hpp"
#include "energy/sas_ca.hpp"
#include "energy/short_range.hpp"
#include "energy/three_body.hpp"
#include "energy/triplet.hpp"
#include "geometry/backbone.hpp"
#include "geometry/dssp_ca.hpp"
#include "geometry/prepare.hpp"
#include "io/pdb_reader.hpp"
#include "io/residue_assembly.hpp"
#include "io/structure_file.hpp"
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

// CPU seconds of the calling thread (the stage timers run on one thread).
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double load_average() {
  double one = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = 0.0;
    std::fclose(f);
  }
  return one;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

constexpr int repeats = 3;

// Child: load, read the first n residues (0: all), score them `repeats`
// times; prints "n cpu_load cpu_score peak_mb energy".
int child(const char* pdb, int n) {
  const double t0 = cpu_seconds();
  const cg::EnergyTables tables = cg::init("./", "energydata/");
  const double t1 = cpu_seconds();
  cg::Structure residues;
  std::ostringstream messages;
  const cg::ImportStatus read = cg::import_pdb(n, pdb, residues, messages);
  const cg::Weights weights;
  cg::TermEnergies terms;
  cg::WorkArrays work;
  cg::Diagnostics diagnostics;
  double best = 1e30, e = 0.0;
  for (int r = 0; r < repeats; ++r) {
    cg::Structure copy = residues;
    diagnostics.clear();
    const double s = cpu_seconds();
    e = cg::ca_energy(copy, tables, weights, terms, diagnostics, work);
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
  const cg::Weights weights;
  cg::score_names(in, out, err, {.tables = tables, .weights = weights}, options);
  const auto w1 = std::chrono::steady_clock::now();
  cpu = cpu_seconds() - c0;
  return std::chrono::duration<double>(w1 - w0).count();
}

// The stages of scoring one chain, in the order the driver runs them.
enum Stage {
  read_file,      // file bytes into atom records (read_structure)
  parse_records,  // atom records into residues (assemble_residues)
  prepare,        // the whole preparation (prepare_structure)
  term_pairwise,
  term_sas,
  term_hbond,
  term_short_range,
  term_three_body,
  term_packing,
  term_triplet,
  backbone,  // within prepare: the backbone rebuild, timed again apart
  sec_struct,  // within prepare: C-alpha secondary structure, timed again apart
  n_stages
};

constexpr const char* stage_names[n_stages] = {
    "read records", "assemble", "preparation", "pairwise",     "solvent",  "hydrogen bond",
    "short-range", "three-body",    "packing",     "triplet",      "  of which backbone rebuild",
    "  of which secondary structure"};

// CPU seconds of each stage over all `names`, one pass.
std::array<double, n_stages> time_stages(const std::vector<std::string>& names, const cg::EnergyTables& tables,
                                         double& checksum) {
  std::array<double, n_stages> total{};
  const cg::Weights weights;
  cg::Structure residues;
  cg::Structure again;
  cg::WorkArrays work, spare;
  cg::AtomRecords records;
  cg::ResidueAssembly assembly;
  std::ostringstream messages;
  cg::Diagnostics diagnostics;
  for (const std::string& name : names) {
    messages.str({});
    diagnostics.clear();
    double t = thread_cpu_seconds();
    const auto lap = [&](Stage stage) {
      const double now = thread_cpu_seconds();
      total[stage] += now - t;
      t = now;
    };
    cg::read_structure(name, records, {.limits = {}, .first_model_only = true});
    lap(read_file);
    t = thread_cpu_seconds();
    cg::assemble_residues(records, {}, residues, assembly);
    const int n = assembly.stored();
    lap(parse_records);
    if (n < cg::min_residues) continue;
    again = residues;
    t = thread_cpu_seconds();
    work.allocate(n);
    cg::prepare_structure(residues, work, tables, cg::prep_needs(weights), diagnostics);
    lap(prepare);
    checksum += cg::pairwise_term(residues, work, tables);
    lap(term_pairwise);
    checksum += cg::sas_ca_term(residues, work, tables, diagnostics);
    lap(term_sas);
    checksum += cg::hbond_ca_term(residues, work, tables);
    lap(term_hbond);
    checksum += cg::short_range_term(residues, work, tables);
    lap(term_short_range);
    checksum += cg::three_body_term(residues, work, tables);
    lap(term_three_body);
    std::array<double, 6> packing_parts{};
    checksum += cg::packing_term(residues, work, tables, packing_parts);
    lap(term_packing);
    checksum += cg::triplet_term(residues, work, tables);
    lap(term_triplet);
    // The two largest parts of the preparation once more, on their own.
    spare.allocate(n);
    cg::reset_non_ca_atoms(again);
    cg::ca_angles_and_dihedrals(again, spare);
    t = thread_cpu_seconds();
    cg::add_backbone(again, spare, tables, diagnostics);
    lap(backbone);
    cg::dssp_ca(again, spare, false);
    lap(sec_struct);
  }
  return total;
}

void print_stages(const std::vector<std::string>& names, const cg::EnergyTables& tables) {
  std::array<double, n_stages> best;
  best.fill(1e30);
  double checksum = 0.0;
  for (int r = 0; r < repeats; ++r) {
    const auto pass = time_stages(names, tables, checksum);
    for (int k = 0; k < n_stages; ++k) best[k] = std::min(best[k], pass[k]);
  }
  double sum = 0.0;
  for (int k = 0; k < backbone; ++k) sum += best[k];
  const double per = 1e3 / static_cast<double>(names.size());
  std::printf("stages of one chain (ms CPU per chain, fastest of %d passes; share of their sum %.3f ms):\n",
              repeats, per * sum);
  for (int k = 0; k < n_stages; ++k)
    std::printf("  %-32s %.4f ms  %5.1f %%\n", stage_names[k], per * best[k], 100.0 * best[k] / sum);
  std::printf("  (checksum %.6f)\n", checksum);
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
  std::printf("load: %.1f ms CPU (fastest of 5 processes); goal <= 20 ms: %s\n", 1e3 * load,
              verdict(load <= 0.020));

  double t1000 = 0, t5000 = 0;
  for (int n : {250, 1000, 2000, 5000, 0}) {
    // Fastest of three processes: on a shared machine one run can lose a
    // third of its time to other work. Peak memory: the largest of the three.
    ChildResult r = run_child(self, pdb, n);
    for (int k = 1; k < 3; ++k) {
      const ChildResult again = run_child(self, pdb, n);
      r.score = std::min(r.score, again.score);
      r.peak = std::max(r.peak, again.peak);
    }
    std::printf("size %5d: scoring %.4f s CPU after the load, peak %.1f MB, energy %.6f", r.n, r.score, r.peak,
                r.energy);
    // The whole entry is held to the same goal in proportion to its size.
    const double scale = r.n / 5000.0;
    if (n == 5000 || n == 0)
      std::printf("; goal <= %.3f s and %.0f MB: %s", 0.1 * scale, 100.0 * scale,
                  verdict(r.score <= 0.1 * scale && r.peak <= 100.0 * scale));
    std::printf("\n");
    if (n == 1000) t1000 = r.score;
    if (n == 5000) t5000 = r.score;
  }
  std::printf("ratio time(5000)/time(1000): %.2f; goal <= 6: %s\n", t5000 / t1000, verdict(t5000 / t1000 <= 6.0));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2]))
    if (entry.path().extension() == ".pdb") names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  if (names.size() > 1000) names.resize(1000);
  const cg::EnergyTables tables = cg::init("./", "energydata/");
  double cpu1 = 1e30, cpu2 = 1e30, wall1 = 1e30, wall2 = 1e30, cpu = 0;
  const double load_before = load_average();
  for (int r = 0; r < repeats; ++r) {
    wall1 = std::min(wall1, score_batch(names, tables, 1, cpu));
    cpu1 = std::min(cpu1, cpu);
    wall2 = std::min(wall2, score_batch(names, tables, 2, cpu));
    cpu2 = std::min(cpu2, cpu);
  }
  const double per_chain = cpu1 / static_cast<double>(names.size());
  std::printf("chains: %zu, %.3f ms CPU per chain beyond the load (one thread); goal <= 0.3 ms: %s\n",
              names.size(), 1e3 * per_chain, verdict(per_chain <= 0.0003));
  std::printf("threads: one %.3f s wall, two %.3f s wall, speed-up %.2fx; goal >= 1.85x: %s\n", wall1, wall2,
              wall1 / wall2, verdict(wall1 / wall2 >= 1.85));
  std::printf("  CPU of two threads / one: %.2f (1.00: no work added by the second thread); "
              "load average %.2f before, %.2f after on %u hardware threads\n",
              cpu2 / cpu1, load_before, load_average(), std::thread::hardware_concurrency());
  print_stages(names, tables);
  return 0;
}
