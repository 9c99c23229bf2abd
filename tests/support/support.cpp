#include "support/support.hpp"

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace cg::test {

std::string shared_dir() {
#ifdef CG_SHARED_DIR
  return CG_SHARED_DIR;
#else
  // This file lies in <source>/tests/support; the shared folder is beside
  // <source>.
  const std::filesystem::path here(__FILE__);
  return (here.parent_path().parent_path().parent_path().parent_path() / "shared").string();
#endif
}

std::string make_temp_dir(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "cannot create a directory " + pattern);
  return std::string(buffer.data());
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;  // a directory that cannot be removed is left behind
  std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::file(std::string_view name) const {
  std::string p = path_;
  p += '/';
  p += name;
  return p;
}

}  // namespace cg::test
