// cgtrain's command line: its options, the usage text, and the run they ask
// for.
#pragma once
#include <optional>
#include <ostream>
#include <string>

#include "train/orientation_fit.hpp"
#include "train/trainer.hpp"

namespace cg {

// What a cgtrain run is asked to do.
struct TrainRequest {
  std::string out_dir;                 // --out: the parameter directory written
  std::string fullatom_dir;            // --fullatom: full-atom chains for the side-chain geometry
  bool fullatom_all = false;           // --fullatom-all: every one of them, not only the training chains'
  std::string split = "not stated";    // --split: recorded in the provenance file
  std::string relaxed_folder;          // --relaxed-decoys
  std::string refine_only_file;        // --refine-only: the refinement's natives, one a line
  std::string families_file;           // --families: the family of every training chain
  // --write-families: instead of training, the chains are clustered into
  // families and the family table written here; whole families, about
  // validation_fraction of the chains, are marked for validation.
  std::string write_families;
  double validation_fraction = 0.2;
  // --write-orientation: instead of training, the orientation-pair table is
  // fitted on the chains and written as out_dir/orientation_pair.tsv, the
  // chains prepared with the tables already in out_dir.
  bool write_orientation = false;
  OrientationFitOptions orientation;
  std::string command_line;  // the words of the command line, joined by blanks
  TrainOptions options;      // everything the trainer itself is told
};

// Parses the command line. Returns the request, or the exit status when the
// run ends here: --help and --version print to `out` (exit_ok, or
// exit_input with a message on `err` when `out` cannot be written); a usage
// error prints a message to `err` (exit_usage).
struct ParsedTrainArgs {
  TrainRequest request;
  std::optional<int> exit_status;
};
ParsedTrainArgs parse_cgtrain_args(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace cg
