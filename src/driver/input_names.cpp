#include "driver/input_names.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/errors.hpp"
#include "io/structure_file.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;

void add_directory(const std::string& dir, std::vector<std::string>& names) {
  std::vector<std::string> found;
  std::error_code ec;
  const auto options = fs::directory_options::skip_permission_denied;
  for (auto it = fs::recursive_directory_iterator(dir, options, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (!has_structure_extension(path)) continue;
    // A structure file, or a link to one that is gone or unreadable (kept,
    // so that its row says why); folders named like files are walked.
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) || (it->is_symlink(type_ec) && !it->exists(type_ec)))
      found.push_back(path);
  }
  // An unreadable folder is kept as a name of its own: its row says why.
  if (ec) found.push_back(dir);
  std::sort(found.begin(), found.end());
  names.insert(names.end(), found.begin(), found.end());
}

}  // namespace

std::vector<std::string> expand_inputs(const std::vector<std::string>& arguments) {
  std::vector<std::string> names;
  for (const std::string& a : arguments) {
    std::error_code ec;
    if (fs::is_directory(a, ec))
      add_directory(a, names);
    else
      names.push_back(a);
  }
  return names;
}

std::vector<std::string> read_name_list(const std::string& list_file) {
  std::ifstream in(list_file);
  if (!in)
    throw InputError("cannot open name list \"" + list_file +
                     "\": " + std::generic_category().message(errno));
  std::vector<std::string> listed;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(line.find_last_not_of(' ') + 1);
    if (!line.empty()) listed.push_back(line);
  }
  if (in.bad()) throw InputError("cannot read name list \"" + list_file + "\"");
  return expand_inputs(listed);
}

}  // namespace cg
