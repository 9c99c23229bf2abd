// The shipped parameter directory read and written back: the writer gives
// every file byte for byte, and the loader reads the copy into the same
// tables.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "params/loader.hpp"
#include "params/param_files.hpp"
#include "params/param_writer.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"

namespace cg {
namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ParamRoundTrip, ShippedDirectoryWritesBackByteForByte) {
  const std::string shipped = std::string(CG_SOURCE_DIR) + "/energydata";
  const EnergyTables tables = load_parameter_dir(shipped);
  test::ScopedTempDir tmp("cg_param_round_trip");
  const std::string copy = tmp.file("energydata");
  write_parameter_dir(tables, copy);
  int files = 0;
  for (const ParamFileContent& file : parameter_file_contents(tables)) {
    const std::string name(file.name);
    const std::string original = file_bytes(shipped + "/" + name);
    ASSERT_FALSE(original.empty()) << name;
    EXPECT_TRUE(original == file_bytes(copy + "/" + name)) << name << " differs from the shipped file";
    ++files;
  }
  EXPECT_EQ(files, n_parameter_files);
  EXPECT_EQ(test::tables_difference(tables, load_parameter_dir(copy)), "");
}

}  // namespace
}  // namespace cg
