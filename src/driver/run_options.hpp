// What a cgscore run is asked to do (RunOptions), the limits its options
// take, and the exit statuses it ends with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/exit_status.hpp"
#include "driver/result_writer.hpp"
#include "driver/table_location.hpp"

namespace cg {

// Exit statuses of cgscore, those of every program (core/exit_status.hpp):
// exit_ok, and exit_usage for an unknown option or argument.
// A PDB file could not be read (the run stops), or a structure was refused
// (warning line; the run goes on and ends with this status).
inline constexpr int exit_open_failure = exit_input;
inline constexpr int exit_load_failure = exit_tables;  // the parameter directory could not be loaded

// Most threads --threads accepts; more would only multiply the memory of the
// work arrays (each thread holds its own, sized for its largest structure).
inline constexpr int max_threads = 1024;

// Structures with more residues than this are skipped unless --max-residues
// says otherwise.
inline constexpr int default_max_residues = 5000;

// Largest structure file read unless --max-file-mb says otherwise, in bytes.
inline constexpr std::uint64_t default_max_file_bytes = std::uint64_t{64} << 20;

struct RunOptions {
  bool terms = false;  // per-term tab-separated lines instead of the result lines
  // Largest structure scored, in residues; larger ones are skipped with a
  // warning. 0: no limit.
  int max_residues = default_max_residues;
  // Structures scored at once. 1: one after another, each line written as soon
  // as it is known; 0: one per hardware thread.
  int threads = 1;
  // classic: result lines, messages among them on the output; tsv/jsonl:
  // one row per structure, messages on the error stream, every input a row.
  OutputFormat format = OutputFormat::classic;
  bool all_models = false;  // one row per model instead of the first model only
  bool each_chain = false;  // one row per chain instead of the chains joined
  // A file that cannot be read is reported and the run goes on (always so
  // in tsv/jsonl); the exit status is then exit_open_failure at the end.
  bool keep_going = false;
  bool quiet = false;     // --quiet: never a progress line
  bool progress = false;  // progress line on the error stream (the program sets it on a terminal)
  std::vector<std::string> inputs{};  // file and directory arguments; none: names from the stream
  std::string list_file{};            // --list: names read from this file
  // Where the tables come from, first that applies: data_dir (--data-dir),
  // env_data_dir (CGSCORE_DATA), "energydata/" in the working directory
  // when it exists, installed_data_dir (the program's share folder).
  std::string data_dir{};
  std::string env_data_dir{};
  std::string installed_data_dir{};
  // Largest PDB file read, in bytes; a larger one is refused (--max-file-mb).
  std::uint64_t max_file_bytes = default_max_file_bytes;
  // --per-residue: every residue of every scored structure, its share of
  // each term, written to this file; empty: none. With
  // per_residue_weighted the weighted shares follow as seven more columns.
  std::string per_residue_file{};
  bool per_residue_weighted = false;
  // tsv/jsonl and --per-residue carry quality estimates when the table
  // folder holds quality_model.tsv, and leave them empty when it does not;
  // with require_quality (--require-quality) a missing model stops the run
  // with exit_load_failure.
  bool require_quality = false;
  // --extended (tsv/jsonl only): the rows carry orientation, extended_total
  // and half_sphere from the tables' orientation_pair.tsv; a missing table
  // stops the run with exit_load_failure.
  bool extended = false;
};

// Most --max-file-mb accepts (1 TiB).
inline constexpr std::uint64_t max_file_mb_limit = std::uint64_t{1} << 20;

// The parameter directory a run loads, by the order of RunOptions, then the
// source tree's tables (driver/table_location.hpp).
DataDirChoice choose_data_dir(const RunOptions& options);

}  // namespace cg
