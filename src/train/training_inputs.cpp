/*
 * Picks the full-atom chain files that go with a training set and reads the table that gives each
 * training chain its family. Both match chains by file name alone, with folders stripped, so a
 * training path and a full-atom path in different folders still pair up. The family table is read
 * in full first and then looked up once per training name, so the result follows the training
 * order.
 */
#include "train/training_inputs.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/errors.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> pdb_files_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".pdb") out.push_back(e.path().string());
  // Sorting makes the result independent of the order the directory iterator returns entries in.
  std::sort(out.begin(), out.end());
  return out;
}

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

std::vector<std::string> matching_fullatom_files(const std::string& dir,
                                                 const std::vector<std::string>& training_names, bool all) {
  std::vector<std::string> training_base;
  for (const auto& n : training_names) training_base.push_back(file_name(n));
  // Sorted so that each full-atom file below can be matched with binary_search.
  std::sort(training_base.begin(), training_base.end());
  std::vector<std::string> matching;
  for (const auto& f : pdb_files_in(dir))
    if (all || std::binary_search(training_base.begin(), training_base.end(), file_name(f)))
      matching.push_back(f);
  return matching;
}

std::vector<std::string> read_chain_families(const std::string& path,
                                             const std::vector<std::string>& training_names) {
  std::ifstream in(path);
  if (!in) throw InputError(path + ": cannot open");
  std::map<std::string, std::string> family_of;
  std::string row;
  int line_no = 0;
  while (std::getline(in, row)) {
    ++line_no;
    if (row.empty() || row[0] == '#') continue;
    std::istringstream fields(row);
    std::string name, family;
    if (!(fields >> name >> family))
      throw InputError(path + ":" + std::to_string(line_no) + ": expected name and family");
    // A name listed twice keeps the family of its later line.
    family_of[name] = family;
  }
  std::vector<std::string> families;
  for (const auto& n : training_names) {
    // Looked up by bare file name, so "a/x.pdb" and "b/x.pdb" both take the family of x.pdb.
    const auto it = family_of.find(file_name(n));
    if (it == family_of.end()) throw InputError(path + ": no family for " + n);
    families.push_back(it->second);
  }
  return families;
}

}  // namespace cg
