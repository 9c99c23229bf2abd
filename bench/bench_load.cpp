// Time to load a complete parameter directory: writes a synthetic directory
// to a temporary folder, runs init on it repeatedly and prints the fastest and
// the median time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "params/loader.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const cg::test::ScopedTempDir tmp("cg_bench_load");
  cg::test::write_synthetic_params(tmp.file("energydata"), 1);
  // init takes only the first level of each argument, so load relative to the
  // temporary folder.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());

  // Wall time, and the process's CPU time, which a busy machine disturbs less.
  std::vector<double> wall_ms, cpu_ms;
  double checksum = 0.0;
  for (int run = 0; run < runs; ++run) {
    const std::clock_t cpu_start = std::clock();
    const auto start = std::chrono::steady_clock::now();
    const cg::EnergyTables tables = cg::init("./", "energydata/");
    const auto stop = std::chrono::steady_clock::now();
    const std::clock_t cpu_stop = std::clock();
    wall_ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    cpu_ms.push_back(1000.0 * static_cast<double>(cpu_stop - cpu_start) / CLOCKS_PER_SEC);
    checksum += tables.triplet(192, 192, 2) + tables.frame_c_cis(3, 3600);
  }
  std::filesystem::current_path(previous);
  std::sort(wall_ms.begin(), wall_ms.end());
  std::sort(cpu_ms.begin(), cpu_ms.end());
  std::printf("init of a synthetic parameter directory, %d runs: wall min %.2f ms, median %.2f ms; "
              "cpu min %.2f ms, median %.2f ms (checksum %g)\n",
              runs, wall_ms.front(), wall_ms[wall_ms.size() / 2], cpu_ms.front(), cpu_ms[cpu_ms.size() / 2],
              checksum);
  return 0;
}
