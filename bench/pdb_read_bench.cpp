// Reader throughput: imports every PDB file of the shared structures (or the
// files named on the command line) R times and prints files per second.
//   pdb_read_bench [-r ROUNDS] [-v] [FILE...]
// -v also prints the residue count of each file. Run from the project root.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/structure.hpp"
#include "io/pdb_reader.hpp"

int main(int argc, char** argv) {
  int rounds = 200;
  bool verbose = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-r" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (a == "-v") verbose = true;
    else files.push_back(a);
  }
  if (files.empty()) {
    // The shared data folder: $CG_SHARED_DIR, else ../shared beside the
    // project (run from the project root).
    const char* shared = std::getenv("CG_SHARED_DIR");
    const std::filesystem::path dir = std::filesystem::path(shared ? shared : "../shared") / "structures";
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".pdb" || e.path().extension() == ".ent")
        files.push_back(e.path().string());
  }
  cg::Structure residues(cg::max_residues);
  std::uintmax_t bytes = 0;
  long residues_read = 0;
  for (const auto& f : files) {
    bytes += std::filesystem::file_size(f);
    if (verbose) {
      std::ostringstream sink;
      const auto s = cg::import_pdb(cg::max_residues, f, residues, sink);
      std::printf("%8d%s  %s\n", s.n, s.over_capacity ? "+" : " ", f.c_str());
    }
  }
  std::ostringstream sink;  // reports are produced but not printed
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const auto& f : files) residues_read += cg::import_pdb(cg::max_residues, f, residues, sink).n;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double n_files = static_cast<double>(files.size()) * rounds;
  std::printf("%zu files x %d rounds: %.3f s, %.0f files/s, %.1f MB/s, %.2f us/file, %ld residues\n",
              files.size(), rounds, seconds, n_files / seconds,
              static_cast<double>(bytes) * rounds / seconds / 1e6, seconds / n_files * 1e6,
              residues_read);
}
