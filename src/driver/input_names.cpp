/*
 * Gathers the names a run scores, either read lazily from a stream or built as a list before
 * scoring. Arguments are expanded first, then the list file's names are appended and expanded the
 * same way. A directory becomes its structure files, sorted; any other name is passed on unchanged
 * for the scorer to report on. NameSource hands the names out one at a time and skips blank ones.
 */
#include "driver/input_names.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/errors.hpp"
#include "io/structure_file.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;

// An error in construction or increment sets ec and ends the walk. The directory itself is then
// added and sorted in with the files already found, which are kept.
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
    // type_ec is not checked: a failed test counts as false, so that entry is dropped.
    if (it->is_regular_file(type_ec) || (it->is_symlink(type_ec) && !it->exists(type_ec)))
      found.push_back(path);
  }
  // An unreadable folder is kept as a name of its own: its row says why.
  if (ec) found.push_back(dir);
  // The sort runs once per directory argument, so each argument's files stay together and the
  // arguments keep their order.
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
  // Only a stream error throws here: getline stopping at end of file sets failbit, not badbit.
  if (in.bad()) throw InputError("cannot read name list \"" + list_file + "\"");
  return expand_inputs(listed);
}

bool read_name(std::istream& in, std::string& name) {
  name.clear();
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
      if (name.empty()) return false;
      break;
    }
    if (c == '\n') break;
    // The check comes before the append, so a line of exactly max_name_line bytes is accepted and
    // one byte more throws.
    if (name.size() == max_name_line)
      throw InputError("standard input: a name line longer than " + std::to_string(max_name_line) +
                       " bytes; no file name is that long");
    name += static_cast<char>(c);
  }
  if (!name.empty() && name.back() == '\r') name.pop_back();
  name.resize(name.find_last_not_of(' ') + 1);  // npos + 1 is 0: a name of blanks becomes empty
  return true;
}

bool NameSource::read(std::string& name) {
  if (in) {
    while (read_name(*in, name))
      if (!name.empty()) return true;
    return false;
  }
  // next only grows, so each list name is handed out once, in order.
  if (next == names.size()) return false;
  name = names[next++];
  return true;
}

std::size_t NameSource::total() const { return in ? 0 : names.size(); }

NameSource name_source(std::istream& in, const std::vector<std::string>& inputs,
                       const std::string& list_file) {
  NameSource source;
  if (inputs.empty() && list_file.empty()) {
    source.in = &in;
    return source;
  }
  source.names = expand_inputs(inputs);
  if (!list_file.empty()) {
    std::vector<std::string> listed = read_name_list(list_file);
    source.names.insert(source.names.end(), listed.begin(), listed.end());
  }
  return source;
}

}  // namespace cg
