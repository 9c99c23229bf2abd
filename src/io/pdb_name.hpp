// pdb_file_name: which file a PDB name given by the user refers to, shared by
// the PDB reader and writer.
#pragma once
#include <string_view>

namespace cg {

// The name up to and including the first ".pdb" of its last component (so
// "model.pdb.bak" means "model.pdb"; folder names such as "run.pdbset/" are
// never cut); a name without ".pdb" there means the whole name with its
// trailing blanks removed (names arrive blank-padded from fixed-width input).
inline std::string_view pdb_file_name(std::string_view name) {
  constexpr std::string_view extension = ".pdb";
  const auto slash = name.rfind('/');
  const auto file_start = slash == std::string_view::npos ? 0 : slash + 1;
  const auto p = name.find(extension, file_start);
  if (p != std::string_view::npos) return name.substr(0, p + extension.size());
  const auto last = name.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
}

}  // namespace cg
