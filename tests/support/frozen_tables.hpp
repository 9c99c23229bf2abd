// The frozen copy of a real parameter set (tests/regression/tables.tar.xz)
// that the output checks score with, so that their recorded energies stay
// those of these tables whatever the shipped set becomes. A table file the
// frozen set predates (a term added since) is taken from energydata/: the
// recorded output could not have depended on it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace cg::test {

// Unpacks the frozen set into `into` and returns its directory
// (`into`/energydata); an empty string when it cannot be unpacked.
inline std::string unpack_frozen_tables(const std::string& into) {
  const std::string source = CG_SOURCE_DIR;
  const std::string unpack = "tar -xJf '" + source + "/tests/regression/tables.tar.xz' -C '" + into + "'";
  if (std::system(unpack.c_str()) != 0) return "";
  const std::filesystem::path frozen = std::filesystem::path(into) / "energydata";
  for (const auto& entry : std::filesystem::directory_iterator(source + "/energydata"))
    if (entry.is_regular_file() && !std::filesystem::exists(frozen / entry.path().filename()))
      std::filesystem::copy_file(entry.path(), frozen / entry.path().filename());
  return frozen.string();
}

}  // namespace cg::test
