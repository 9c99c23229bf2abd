#include "driver/score_run.hpp"

#include <algorithm>
#include <span>
#include <sstream>
#include <vector>

#include "core/errors.hpp"
#include "core/structure.hpp"
#include "driver/batch_run.hpp"
#include "driver/classic_lines.hpp"
#include "driver/diagnostic_text.hpp"
#include "driver/score_structure.hpp"
#include "io/input_checks.hpp"
#include "io/pdb_reader.hpp"
#include "io/residue_assembly.hpp"
#include "io/structure_file.hpp"
#include "params/loader.hpp"

namespace cg {
namespace {

bool classic(const RunOptions& options) { return options.format == OutputFormat::classic; }

std::string chains_joined(const AtomRecords& records, int model) {
  std::string joined;
  for (int c : chains_of_model(records, model)) {
    if (!joined.empty()) joined += ',';
    joined += records.chains[static_cast<std::size_t>(c)];
  }
  return joined;
}

// Chain index of residue r (from 1).
int chain_of_residue(const AtomRecords& records, const ResidueAssembly& assembly, int r) {
  return records.atoms[assembly.first_record[static_cast<std::size_t>(r) - 1]].chain;
}

// The diagnostics of one structure, for the error stream: each names the
// structure; a chain break names the chain and author number of its
// residue, is dropped where it only marks the boundary between two chains
// (scored joined), and is given once where the scorer repeats it.
void relay_energy_messages(const Diagnostics& diagnostics, std::string_view row_name, const AtomRecords& records,
                           const ResidueAssembly& assembly, std::ostream& err) {
  const int n = assembly.stored();
  std::string previous;
  for (const Diagnostic& d : diagnostics) {
    std::string relayed;
    if (d.kind == DiagnosticKind::chain_break) {
      const int i = d.residue;
      if (i < 1 || i > n) continue;
      // The warning at i comes from the C-alpha spans of residues i-1 .. i+2.
      bool boundary = false;
      for (int r = std::max(1, i - 1); r < std::min(n, i + 2); ++r)
        boundary = boundary || chain_of_residue(records, assembly, r) !=
                                   chain_of_residue(records, assembly, r + 1);
      if (boundary) continue;
      relayed = std::string(row_name) + ": " + residue_label(records, assembly, i) + ": chain is broken";
    } else {
      relayed = std::string(row_name) + ": " + diagnostic_message(d);
    }
    if (relayed == previous) continue;
    err << relayed << '\n';
    previous = std::move(relayed);
  }
}

// Writes a tsv/jsonl row, or hands it back in `rows` when given.
void emit_row(ResultRow&& row, const RunOptions& options, std::ostream& out,
              std::vector<ResultRow>* rows) {
  row.extended = options.extended;
  if (rows)
    rows->push_back(std::move(row));
  else
    out << (options.format == OutputFormat::tsv ? tsv_row(row) : jsonl_row(row)) << '\n';
}

// The row of an input that gave no structure to score: its name, status and
// reason only.
ResultRow unread_row(std::string_view name, RowStatus status, std::string reason) {
  ResultRow row;
  row.name = std::string(name);
  row.status = status;
  row.reason = std::move(reason);
  return row;
}

// A chain number per residue of the structure assembled (index 0 is
// residue 1), for the windows of its local quality.
std::vector<int> chain_numbers(const AtomRecords& records, const ResidueAssembly& assembly) {
  std::vector<int> chain(static_cast<std::size_t>(assembly.stored()));
  for (int r = 1; r <= assembly.stored(); ++r)
    chain[static_cast<std::size_t>(r) - 1] = chain_of_residue(records, assembly, r);
  return chain;
}

// Names the per-residue rows of a structure just scored after its row and
// the author's chain, number and residue name of each residue (rows[0] is
// residue 1).
void name_residue_rows(const AtomRecords& records, const ResidueAssembly& assembly, std::string_view row_name,
                       std::span<ResidueRow> rows) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ResidueRow& row = rows[k];
    row.structure = std::string(row_name);
    ResidueId id = residue_id(records, assembly, static_cast<int>(k) + 1);
    row.chain = std::move(id.chain);
    row.number = std::move(id.number);
    row.name = std::move(id.name);
  }
}

// Scores one model or chain of a file read; writes its line or row. False
// when the structure could not be scored (a warning line or a not_scored
// row; skipping for the residue count is a rule, not a failure). With `rows`
// the tsv/jsonl row is handed back there instead of written.
bool score_unit(std::string_view name, int model, int chain, const ScoringSet& set,
                const RunOptions& options, ScoringScratch& scratch, std::ostream& out,
                std::ostream& err, std::vector<ResultRow>* rows,
                std::vector<ResidueRow>* residue_rows) {
  const bool is_classic = classic(options);
  const AtomRecords& records = scratch.records;
  ResidueAssembly& assembly = scratch.assembly;
  ResultRow row;
  row.name = std::string(name);
  if (options.all_models)
    row.name += "#" + std::to_string(records.model_count() ? records.model_numbers[model - 1] : 1);
  if (chain >= 0) row.name += ":" + records.chains[static_cast<std::size_t>(chain)];
  row.model = records.model_count() ? records.model_numbers[static_cast<std::size_t>(model) - 1] : 1;
  row.chain = chain >= 0 ? records.chains[static_cast<std::size_t>(chain)] : chains_joined(records, model);

  assemble_residues(records, {.model = model, .chain = chain, .max_residues = options.max_residues},
                    scratch.residues, assembly);
  write_reader_notes(is_classic ? out : err, records, assembly,
                     is_classic ? NoteStyle::classic : NoteStyle::located);
  const int n = assembly.stored();
  row.residues = assembly.residues;
  StructureScore score;
  if (assembly.over_capacity) {
    row.status = RowStatus::too_large;
    row.reason = too_large_reason(options.max_residues);
  } else {
    const std::size_t first_residue_row = residue_rows ? residue_rows->size() : 0;
    std::vector<int> residue_chains;
    if (residue_rows && set.quality) residue_chains = chain_numbers(records, assembly);
    score = score_structure(scratch.residues, set, scratch.work, scratch.shares,
                            {.residue_rows = residue_rows, .chain_of_residue = &residue_chains});
    if (is_classic) write_diagnostics(out, score.diagnostics);
    if (residue_rows)
      name_residue_rows(records, assembly, row.name, std::span(*residue_rows).subspan(first_residue_row));
    row.status = score.status;
    row.reason = score.reason;
  }
  // A file without a single residue was not a structure at all: the classic
  // line says so as for any short structure, but it counts as not scored.
  const bool no_residue = row.status == RowStatus::too_small && n == 0;
  if (is_classic) {
    if (row.status == RowStatus::ok) {
      out << (options.terms ? format_terms_line(row.name, score.total, score.terms)
                            : format_result_line(row.name, score.total))
          << '\n';
      return true;
    }
    out << " warning: " << row.name << ": " << row.reason << "; structure not scored\n";
    return row.status != RowStatus::not_scored && !no_residue;
  }
  if (no_residue) {
    row.status = RowStatus::not_scored;
    row.reason = "no residue read";
  } else if (row.status == RowStatus::ok) {
    row.total = score.total;
    row.terms = score.terms;
    row.quality = score.quality;
    row.native_z = score.native_z;
    row.orientation = score.orientation;
    row.extended_total = score.extended_total;
    row.half_sphere = score.half_sphere;
    relay_energy_messages(score.diagnostics, row.name, records, assembly, err);
  }
  const bool scored = row.status != RowStatus::not_scored;
  emit_row(std::move(row), options, out, rows);
  return scored;
}

}  // namespace

bool score_input(std::string_view name, const ScoringSet& set, const RunOptions& options,
                 ScoringScratch& scratch, std::ostream& out, std::ostream& err,
                 std::vector<ResultRow>* rows, std::vector<ResidueRow>* residue_rows) {
  const bool is_classic = classic(options);
  if (has_control_byte(name)) {
    const std::string shown = printable_name(name);
    if (is_classic) {
      out << " warning: name \"" << shown
          << "\" holds a control byte; not read, structure not scored\n";
    } else {
      err << shown << ": the name holds a control byte; not read\n";
      emit_row(unread_row(shown, RowStatus::not_scored, "the name holds a control byte"), options,
               out, rows);
    }
    return false;
  }
  AtomRecords& records = scratch.records;
  const ResolvedName resolved = resolve_structure_name(name);
  if (!resolved.note.empty()) (is_classic ? out << " warning: " : err) << resolved.note << '\n';
  // Classic lines need no record past the first model's end; tsv and jsonl
  // say how many models a file holds.
  const bool first_model_only = is_classic && !options.all_models;
  try {
    read_structure(resolved.path, records,
                   {.limits = {.max_line_bytes = default_max_line_bytes,
                               .max_structure_bytes = options.max_file_bytes},
                    .first_model_only = first_model_only});
  } catch (const InputError& e) {
    records.clear();
    if (is_classic && !options.keep_going) throw;
    err << (is_classic ? std::string("cgscore") : std::string(name)) << ": " << e.what() << '\n';
    if (!is_classic) {
      emit_row(unread_row(name, RowStatus::failed, e.what()), options, out, rows);
    }
    return false;
  }
  if (!records.refused.empty()) {
    if (is_classic) {
      out << " warning: " << records.refused << "; structure not scored\n";
    } else {
      err << records.refused << "; not read\n";
      emit_row(unread_row(name, RowStatus::not_scored, records.refused), options, out, rows);
    }
    return false;
  }
  const int last_model = options.all_models ? std::max(1, records.model_count()) : 1;
  if (!is_classic && records.atom_blocks > 1)
    err << name << ": " << records.atom_blocks << " data blocks with atoms, the first read\n";
  if (!is_classic && !options.all_models && records.model_count() > 1)
    err << name << ": " << records.model_count()
        << " models, the first scored (--models all scores each)\n";
  bool all_scored = true;
  for (int model = 1; model <= last_model; ++model) {
    std::vector<int> chains{-1};
    if (options.each_chain && records.model_count() > 0) chains = chains_of_model(records, model);
    for (int chain : chains)
      all_scored &= score_unit(name, model, chain, set, options, scratch, out, err, rows, residue_rows);
  }
  return all_scored;
}

std::vector<ResultRow> score_file_rows(std::string_view name, const ScoringSet& set,
                                       const ReadChoice& choice, ScoringScratch& scratch,
                                       std::ostream& err, std::vector<ResidueRow>* residue_rows) {
  const RunOptions row_options{.max_residues = choice.max_residues,
                               .format = OutputFormat::tsv,
                               .all_models = choice.all_models,
                               .each_chain = choice.each_chain,
                               .max_file_bytes = choice.max_file_bytes};
  std::vector<ResultRow> rows;
  std::ostringstream unused;  // rows go to `rows`, messages to `err`
  score_input(name, set, row_options, scratch, unused, err, &rows, residue_rows);
  return rows;
}

int run_cgscore(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options) {
  const Weights weights;  // the fixed term weights
  std::optional<EnergyTables> tables;
  std::optional<QualityModel> quality;
  std::optional<OrientationTable> orientation;
  const DataDirChoice choice = choose_data_dir(options);
  try {
    tables.emplace(load_tables(choice));
    // The classic output has no quality column: the model is read only for
    // the rows that carry one.
    if (!classic(options) || !options.per_residue_file.empty())
      quality = load_quality_model_beside(choice, options.require_quality);
    if (options.extended) orientation.emplace(load_orientation_table(choice.dir));
  } catch (const InputError& e) {
    err << "cgscore: " << e.what() << '\n';
    err.flush();
    return exit_load_failure;
  }
  return score_names(in, out, err,
                     {.tables = *tables,
                      .weights = weights,
                      .quality = quality ? &*quality : nullptr,
                      .orientation = orientation ? &*orientation : nullptr},
                     options);
}

}  // namespace cg
