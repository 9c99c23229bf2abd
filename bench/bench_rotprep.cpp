// Benchmark of the rotamer library conversion: writes a synthetic library of
// 100,000 lines (or the count given as argument 1) in a fresh temporary
// directory, converts it several times (argument 2, default 5) and prints the
// time per conversion.
#include <iostream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "rotamer/rotamer_library.hpp"

namespace {

namespace fs = std::filesystem;

// Lines in the layout of the distributed library: per residue type, every
// (phi, psi) bin in turn, each with its rotamers in decreasing probability so
// that the cut-off drops a tail of most bins.
std::size_t write_library(const fs::path& path, long line_count) {
  static const char* const names[] = {"ARG", "LYS", "GLN", "GLU", "MET", "ASN",
                                      "ASP", "HIS", "ILE", "LEU", "TRP", "PHE",
                                      "TYR", "CYS", "SER", "THR", "VAL", "PRO"};
  constexpr int rotamers_per_bin = 27;
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> angle(-180.0, 180.0);
  std::uniform_real_distribution<double> spread(5.0, 25.0);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::size_t bytes = 0;
  long written = 0;
  for (int bin = 0; written < line_count; ++bin) {
    const char* name = names[(bin / (37 * 37)) % 18];
    const int phi = -180 + 10 * ((bin / 37) % 37);
    const int psi = -180 + 10 * (bin % 37);
    // Probabilities halve from rotamer to rotamer (0.5, 0.25, ...): the eighth,
    // 0.0039 with a sum of 0.996, meets the cut-off.
    double p = 0.5;
    for (int k = 1; k <= rotamers_per_bin && written < line_count; ++k, ++written) {
      char line[160];
      const int n = std::snprintf(
          line, sizeof line,
          "%-3s %5d %4d %5d %4d %1d %1d %1d  %8.6f%8.1f%8.1f%8.1f%8.1f%10.1f%8.1f%8.1f%8.1f\n",
          name, phi, psi, 100, 1 + k % 3, 1 + (k / 3) % 3, 1 + (k / 9) % 3, 0, p, angle(rng),
          angle(rng), angle(rng), 0.0, spread(rng), spread(rng), spread(rng), 0.0);
      std::fputs(line, f);
      bytes += static_cast<std::size_t>(n);
      p /= 2;
    }
  }
  if (std::fclose(f) != 0) return 0;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const long line_count = argc > 1 ? std::atol(argv[1]) : 100000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  std::string tmpl = (fs::temp_directory_path() / "bench_rotprep.XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = tmpl;
  const fs::path library = dir / "synthetic.lib";
  const fs::path output = dir / cg::rotamer_file_name;
  const std::size_t library_bytes = write_library(library, line_count);
  if (library_bytes == 0 && line_count > 0) {
    std::fprintf(stderr, "cannot write %s\n", library.c_str());
    return 1;
  }

  std::vector<double> seconds;
  std::vector<double> cpu_seconds;  // the machine may be shared: CPU time as well as wall time
  int status = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    try {
      cg::convert_rotamer_library(library.string(), "synthetic.lib", output.string(), std::cerr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      status = 1;
      break;
    }
    cpu_seconds.push_back(static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (status == 0) {
    const auto records = fs::file_size(output) / cg::rotamer_record_bytes;
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu_seconds.begin(), cpu_seconds.end());
    const double best = seconds.front();
    const double median = seconds[seconds.size() / 2];
    std::printf("library: %ld lines, %zu bytes; rotamer file: %ju records\n", line_count,
                library_bytes, static_cast<std::uintmax_t>(records));
    std::printf("conversion over %d runs: wall best %.4f s, median %.4f s; CPU best %.4f s\n", runs,
                best, median, cpu_seconds.front());
    std::printf("%.2f million lines/s (best wall time)\n",
                best > 0 ? line_count / best / 1e6 : 0.0);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
