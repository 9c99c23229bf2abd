// Helpers shared by the tests and the benchmarks: paths to the shared data and
// fresh temporary directories.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace cg::test {

// The folder of shared real data (structures, training sets, libraries):
// "shared" beside the source tree.
std::string shared_dir();

// Creates a new, empty directory under the system's temporary folder whose
// name starts with prefix, and returns its path (no trailing '/').
std::string make_temp_dir(std::string_view prefix);

// A fresh temporary directory removed with everything in it when the object
// goes out of scope.
class ScopedTempDir {
 public:
  explicit ScopedTempDir(std::string_view prefix = "cgtest") : path_(make_temp_dir(prefix)) {}
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Makes dir the working directory for the object's lifetime (programs and
// loaders that read "./energydata/" find the test's own copy there), then
// returns to the previous one.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace cg::test
