/*
 * Checks that the shared folder holds structures and that ScopedTempDir makes distinct, empty,
 * prefixed directories, removing them with their contents on leaving scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/support.hpp"

namespace cg::test {
namespace {

namespace fs = std::filesystem;

TEST(TestSupport, SharedDirHoldsTheRealData) {
  EXPECT_TRUE(fs::is_directory(fs::path(shared_dir()) / "structures")) << shared_dir();
}

TEST(TestSupport, TempDirsAreFreshAndRemoved) {
  std::string kept;
  {
    const ScopedTempDir a("cg_support"), b("cg_support");
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::is_empty(a.path()));
    // rfind at position 0 returns 0 only when the name starts with the prefix.
    EXPECT_EQ(fs::path(a.path()).filename().string().rfind("cg_support", 0), 0u);
    fs::create_directory(a.file("sub"));
    std::ofstream(a.file("sub/x.txt")) << "x\n";
    kept = a.path();
  }
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace cg::test
