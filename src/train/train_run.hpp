// A cgtrain run after option parsing: the tables trained on the chains
// named on the input stream and written with their provenance, or with
// --write-families the chains clustered into families and the family table
// written instead.
#pragma once
#include <istream>
#include <ostream>

#include "train/train_command_line.hpp"

namespace cg {

// Reads the training names from `in`; progress and messages go to `err`.
// Returns exit_ok, or exit_input with a message on `err` when an input
// cannot be read or the output cannot be written.
int run_cgtrain(const TrainRequest& request, std::istream& in, std::ostream& err);

}  // namespace cg
