// Scoring one structure file of a cgscore run, every model and chain asked
// for, into its lines or rows; and the whole run after option parsing.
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
#include "driver/score_structure.hpp"
#include "io/atom_records.hpp"
#include "io/residue_assembly.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// What scoring one structure needs besides the shared tables; one set per
// thread, reused from one structure to the next.
struct ScoringScratch {
  AtomRecords records;        // the file being scored
  ResidueAssembly assembly;   // how its residues came from the records
  Structure residues;  // the structure being scored, sized to it
  WorkArrays work;
  ResidueShares shares;  // filled only when per-residue rows are asked for
};

// Scores one input name: every model and chain asked for. Returns false when
// the file could not be read and the run goes on, or a structure of it could
// not be scored (in classic mode without keep_going an InputError goes to
// the caller instead, which ends the run). With `rows` the tsv/jsonl rows are
// handed back there instead of written.
bool score_input(std::string_view name, const ScoringSet& set, const RunOptions& options,
                 ScoringScratch& scratch, std::ostream& out, std::ostream& err,
                 std::vector<ResultRow>* rows, std::vector<ResidueRow>* residue_rows);

// What of a structure file score_file_rows scores, and the limits its
// reading keeps to: as cgscore's --models, --chains, --max-residues and
// --max-file-mb choose them.
struct ReadChoice {
  bool all_models = false;  // one row per model instead of the first model only
  bool each_chain = false;  // one row per chain instead of the chains joined
  int max_residues = default_max_residues;  // 0: no limit
  std::uint64_t max_file_bytes = default_max_file_bytes;
};

// The rows one name gives in the tsv mode, `choice` choosing models and
// chains: the same rows, numbers and reasons, handed back instead of
// printed; messages go to `err`. A file that cannot be read is one row
// with status failed. With `residue_rows` the per-residue rows of every ok
// row are appended there.
std::vector<ResultRow> score_file_rows(std::string_view name, const ScoringSet& set,
                                       const ReadChoice& choice, ScoringScratch& scratch,
                                       std::ostream& err,
                                       std::vector<ResidueRow>* residue_rows = nullptr);

// The whole program after option parsing: loads the parameter directory
// (exit_load_failure with a message on `err` when that fails) and, for
// tsv/jsonl or --per-residue, the quality model beside it (absent: the
// quality fields empty, or exit_load_failure with require_quality; present
// but bad: exit_load_failure), then runs score_names (driver/batch_run.hpp).
int run_cgscore(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options);

}  // namespace cg
