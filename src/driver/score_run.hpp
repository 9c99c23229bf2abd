// The cgscore run: options, the result lines, and the loop that reads PDB file
// names from a stream and scores each structure.
#pragma once
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "energy/weights.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Exit statuses of cgscore.
inline constexpr int exit_ok = 0;
inline constexpr int exit_open_failure = 1;  // a PDB file could not be read
inline constexpr int exit_usage = 2;         // unknown option or argument
inline constexpr int exit_load_failure = 3;  // the parameter directory could not be loaded
inline constexpr int exit_internal_error = 4;  // anything else (e.g. out of memory)

// Longest name taken from one input line; the rest of the line is ignored.
inline constexpr std::size_t max_name_length = 255;

// Most threads --threads accepts; more would only multiply the memory of the
// work arrays (each thread holds its own, sized for its largest structure).
inline constexpr int max_threads = 1024;

// Structures with more residues than this are skipped unless --max-residues
// says otherwise.
inline constexpr int default_max_residues = 5000;

struct RunOptions {
  bool terms = false;  // per-term tab-separated lines instead of the result lines
  // Largest structure scored, in residues; larger ones are skipped with a
  // warning. 0: no limit.
  int max_residues = default_max_residues;
  // Structures scored at once. 1: one after another, each line written as soon
  // as it is known; 0: one per hardware thread.
  int threads = 1;
};

// The number of threads a run uses for `requested` (0: the hardware threads,
// at least 1).
int resolved_threads(int requested);

// Parses the command line. Returns the options, or the exit status when the
// run ends here (--help prints the usage to `out`: 0; a usage error prints
// a message and the usage hint to `err`: exit_usage).
struct ParsedArgs {
  RunOptions options;
  std::optional<int> exit_status;
};
ParsedArgs parse_cgscore_args(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err);

// The 37-column result line (without its line end): the name with trailing
// blanks removed, cut to 25 characters or right-aligned in 25, then e with
// three decimals right-aligned in 12 (asterisks when too wide).
std::string format_result_line(std::string_view name, double e);

// The per-term view: header and one line per structure (no line ends).
std::string_view terms_header();
std::string format_terms_line(std::string_view name, double e, const TermEnergies& terms);

// Reads names from `in` until it ends, scores each structure with `tables`
// and `weights`, writes results and warnings to `out`. A PDB file that cannot
// be read stops the run: message to `err`, `out` flushed, exit_open_failure.
// With several threads the names are read in chunks scored in parallel; the
// output is the same byte for byte, each structure's messages and line in
// input order, and an unreadable file still ends the output right after the
// structures before it.
int score_names(std::istream& in, std::ostream& out, std::ostream& err, const EnergyTables& tables,
                const Weights& weights, const RunOptions& options);

// The whole program after option parsing: loads the parameter directory
// "energydata/" under the working directory (exit_load_failure with a
// message on `err` when that fails), then runs score_names.
int run_cgscore(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options);

}  // namespace cg
