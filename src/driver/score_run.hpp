// The cgscore run: options, the result lines, and the loop that reads PDB file
// names from a stream and scores each structure.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/structure.hpp"
#include "driver/residue_rows.hpp"
#include "driver/result_writer.hpp"
#include "driver/run_options.hpp"
#include "energy/ca_energy.hpp"
#include "energy/quality.hpp"
#include "energy/weights.hpp"
#include "io/atom_records.hpp"
#include "io/residue_assembly.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Fewest residues the preparation and the terms can work on (angles need
// three consecutive C-alpha atoms).
inline constexpr int min_residues = 3;

// The reasons of too_small and too_large rows.
std::string too_small_reason(int n);
std::string too_large_reason(int limit);

// Longest input line taken as a name (the system's longest path): a longer
// line is no file name, and the run stops there rather than reading on
// through what may be an endless stream without line ends.
inline constexpr std::size_t max_name_line = 4096;

// The number of threads a run uses for `requested` (0: the hardware threads,
// at least 1).
int resolved_threads(int requested);

// With options.per_residue_file the per-residue rows of every structure
// scored go to that file, in the order of the result rows (exit_open_failure
// with a message when it cannot be created or written).
// Reads names from `in` until it ends (or takes options.inputs and
// options.list_file, when given), scores each structure with `tables` and
// `weights`, writes results to `out`, and warnings to `out` in classic mode,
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
// With `quality` the tsv/jsonl rows carry quality and native_z and the
// per-residue rows local_quality; without, those fields are empty.
int score_names(std::istream& in, std::ostream& out, std::ostream& err, const EnergyTables& tables,
                const Weights& weights, const RunOptions& options, const QualityModel* quality = nullptr);

// What scoring one structure needs besides the shared tables; one set per
// thread, reused from one structure to the next.
struct ScoringScratch {
  AtomRecords records;        // the file being scored
  ResidueAssembly assembly;   // how its residues came from the records
  Structure residues;  // the structure being scored, sized to it
  TermEnergies terms;
  WorkArrays work;
  ResidueShares shares;  // filled only when per-residue rows are asked for
};

// The rows one name gives in the tsv/jsonl modes (`options` chooses models
// and chains; a classic format counts as tsv): the same rows, numbers and
// reasons, handed back instead of printed; messages go to `err`. A file
// that cannot be read is one row with status failed. With `residue_rows`
// the per-residue rows of every ok row are appended there.
std::vector<ResultRow> score_file_rows(std::string_view name, const EnergyTables& tables,
                                       const Weights& weights, const RunOptions& options,
                                       ScoringScratch& scratch, std::ostream& err,
                                       std::vector<ResidueRow>* residue_rows = nullptr,
                                       const QualityModel* quality = nullptr);

// The whole program after option parsing: loads the parameter directory
// (exit_load_failure with a message on `err` when that fails) and, for
// tsv/jsonl or --per-residue, the quality model beside it (absent: the
// quality fields empty, or exit_load_failure with require_quality; present
// but bad: exit_load_failure), then runs score_names.
int run_cgscore(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options);

}  // namespace cg
