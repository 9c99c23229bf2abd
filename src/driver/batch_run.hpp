// The batch of a cgscore run: the names read one after another, or in
// chunks scored on several threads, and every result written in input order.
#pragma once
#include <istream>
#include <ostream>

#include "driver/run_options.hpp"
#include "driver/score_structure.hpp"

namespace cg {

// The number of threads a run uses for `requested` (0: the hardware threads,
// at least 1).
int resolved_threads(int requested);

// With options.per_residue_file the per-residue rows of every structure
// scored go to that file, in the order of the result rows (exit_open_failure
// with a message when it cannot be created or written).
// Reads names from `in` until it ends (or takes options.inputs and
// options.list_file, when given), scores each structure with `set`, writes
// results to `out`, and warnings to `out` in classic mode,
// to `err` otherwise. In classic mode without keep_going a file that cannot
// be read stops the run: message to `err`, `out` flushed, exit_open_failure.
// Otherwise the run goes on and ends with exit_open_failure.
// A structure that gives no number (no usable residue, a CA missing, at the
// same point as another or beyond what the field holds, a name with a control byte,
// a file over the limits, an energy that is not finite) gets a warning line
// (classic) or a row with its status and reason instead of its result; the
// run goes on and returns exit_open_failure.
// With several threads the names are read in chunks scored in parallel; the
// output is the same byte for byte, each structure's messages and line in
// input order, and an unreadable file still ends the output right after the
// structures before it.
// With a quality model in `set` the tsv/jsonl rows carry quality and
// native_z and the per-residue rows local_quality; without, those fields are
// empty. With an orientation table (--extended) they carry orientation,
// extended_total and half_sphere.
int score_names(std::istream& in, std::ostream& out, std::ostream& err, const ScoringSet& set,
                const RunOptions& options);

}  // namespace cg
