// The subcommands of cgtool, the command-line face of the structure-analysis
// toolkit: RMSD with optional superposition, secondary-structure strings,
// backbone dihedrals and backbone reconstruction from the C-alpha trace.
// Each reads its files, writes its result to `out` and warnings to `err`,
// and throws InputError (message naming the file) on a runtime error.
#pragma once
#include <ostream>
#include <string>

namespace cg {

struct RmsdRequest {
  std::string reference;
  std::string model;
  int method = 3;  // 1 every atom, 2 backbone and CB, 3 C-alpha
  bool fit = false;
  std::string fitted_out;  // written when not empty (needs fit)
};

// Prints the RMSD of the model against the reference, in angstrom.
void cgtool_rmsd(const RmsdRequest& request, std::ostream& out, std::ostream& err);

// Prints one letter (H, S, L) per residue: from the full-atom hydrogen-bond
// assignment, or with ca_only from the C-alpha geometry.
void cgtool_ss(const std::string& file, bool ca_only, std::ostream& out, std::ostream& err);

// Prints per residue: number, name, phi and psi in degrees ("n/a" where
// undefined) and the cis flag.
void cgtool_dihedrals(const std::string& file, std::ostream& out, std::ostream& err);

// Keeps the C-alpha trace of `file`, rebuilds N, C, O and CB with the
// backbone tables of data_dir and writes the result to out_file.
void cgtool_rebuild(const std::string& file, const std::string& out_file, const std::string& data_dir,
                    std::ostream& out, std::ostream& err);

// Writes the PDB file `file` to out_file with every ATOM record of residues
// first..last (of the first model, in file order, from 1; last 0: to the
// end) moved by a random offset, each coordinate drawn from a normal
// distribution of deviation sigma angstrom; every other record and field
// stays as it was. The same seed gives the same file. A decoy to compare a
// native with.
struct PerturbRequest {
  std::string file;
  std::string out_file;
  double sigma = 1.0;
  unsigned seed = 1;
  int first = 1;
  int last = 0;
};
void cgtool_perturb(const PerturbRequest& request, std::ostream& out, std::ostream& err);

}  // namespace cg
