// The structure names of a cgscore run given as arguments or in a list
// file: directories are walked for structure files.
#pragma once
#include <string>
#include <vector>

namespace cg {

// The names for `arguments`, in order: a directory gives its structure
// files (.pdb, .ent, .cif, .mmcif, each also .gz, in any case; in every
// subfolder; links that lead nowhere too, so that their rows say so) in
// sorted path order; anything else (a file, a name that does not exist) is
// kept as given, so that the scoring reports what is wrong with it.
std::vector<std::string> expand_inputs(const std::vector<std::string>& arguments);

// The names listed in `list_file`, one per line (line ends CR LF or LF,
// trailing blanks removed, empty lines skipped), each expanded as above.
// Throws InputError when the list cannot be read.
std::vector<std::string> read_name_list(const std::string& list_file);

}  // namespace cg
