// The files a cgtrain run reads besides the training chains: the full-atom
// chains that match them and the family table that names their families.
#pragma once
#include <string>
#include <vector>

namespace cg {

// The *.pdb files of folder `dir`, sorted, whose file name (without the
// folders) is also that of one of `training_names`; with `all` every one.
std::vector<std::string> matching_fullatom_files(const std::string& dir,
                                                 const std::vector<std::string>& training_names, bool all);

// The family of each of `training_names`, in their order, from the family
// table at `path` (as --write-families writes it: per line a file name
// without folders and a family, blank-separated; blank lines and lines
// starting with # skipped; further fields ignored). Throws InputError when
// the table cannot be opened, a line lacks its two fields, or a training
// chain is not listed.
std::vector<std::string> read_chain_families(const std::string& path,
                                             const std::vector<std::string>& training_names);

}  // namespace cg
