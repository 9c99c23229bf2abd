#include "driver/score_run.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/fixed_columns.hpp"
#include "core/residue.hpp"
#include "energy/ca_energy.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"

namespace cg {
namespace {

// Result line: name field of 25 columns, energy field of 12 with 3 decimals.
constexpr int name_width = 25;
constexpr int energy_width = 12;
constexpr int energy_decimals = 3;

// Fewest residues the preparation and the terms can work on (angles need
// three consecutive C-alpha atoms).
constexpr int min_residues = 3;

// Where the parameter directory is looked for: "energydata/" under the
// working directory.
constexpr std::string_view base_dir = "./";
constexpr std::string_view data_dir = "energydata/";

constexpr std::string_view usage_footer =
    "Reads PDB file names from standard input, one per line, and prints for each\n"
    "structure one line: the name and its total energy. The parameter tables are\n"
    "read from energydata/ in the working directory. Structures of fewer than 3\n"
    "residues, or more than --max-residues (default 5000), are skipped with a\n"
    "warning.\n"
    "\n"
    "With --threads N other than 1, names are read in chunks and each chunk is\n"
    "scored on N threads; the output is the same as with one thread, but appears\n"
    "a chunk at a time.\n"
    "\n"
    "Exit status: 0 at the end of the input; 1 a PDB file could not be read (the\n"
    "lines printed before stay); 2 usage error; 3 the parameter tables could not be\n"
    "loaded (no name is read); 4 any other failure (for instance out of memory).";

std::string_view trim_trailing_blanks(std::string_view s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

// Names read ahead and scored together when running on several threads: at
// least this many, so that a chunk's slowest structure is a small share of
// its time, and a few per thread.
constexpr std::size_t min_chunk_names = 256;
constexpr std::size_t chunk_names_per_thread = 16;

// Seventeen significant digits: always reads back as the same double.
void append_g17(std::string& out, double v) {
  char buf[32];
  const int len = std::snprintf(buf, sizeof buf, "%.17g", v);
  out.append(buf, static_cast<std::size_t>(len));
}

}  // namespace

ParsedArgs parse_cgscore_args(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err) {
  ParsedArgs parsed;
  CLI::App app{"cgscore: coarse-grained energy of protein structures from their C-alpha trace",
               "cgscore"};
  app.footer(std::string(usage_footer));
  app.add_flag("--terms", parsed.options.terms,
               "tab-separated lines instead: a header, then per structure the name,\n"
               "the weighted total and the seven unweighted term energies");
  app.add_option("--threads", parsed.options.threads,
                 "structures scored at once, 0 to " + std::to_string(max_threads) +
                     " (default 1;\n0: one per hardware thread)")
      ->check(CLI::Range(0, max_threads).description(""))
      ->type_name("N");
  app.add_option("--max-residues", parsed.options.max_residues,
                 "largest structure scored, in residues (default " + std::to_string(default_max_residues) +
                     ";\n0: no limit); larger ones are skipped with a warning")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()).description(""))
      ->type_name("N");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    parsed.exit_status = exit_ok;
  } catch (const CLI::ParseError& e) {
    err << "cgscore: " << e.what() << "\nRun with --help for more information.\n";
    parsed.exit_status = exit_usage;
  }
  return parsed;
}

std::string format_result_line(std::string_view name, double e) {
  const std::string_view trimmed = trim_trailing_blanks(name);
  std::string line;
  line.reserve(name_width + energy_width);
  if (trimmed.size() >= static_cast<std::size_t>(name_width)) {
    line.append(trimmed.substr(0, name_width));
  } else {
    line.append(name_width - trimmed.size(), ' ');
    line.append(trimmed);
  }
  line += format_fixed(e, energy_width, energy_decimals);
  return line;
}

std::string_view terms_header() {
  return "name\ttotal\tpairwise\tsas\thbond\tshort_range\tthree_body\tpacking\ttriplet";
}

std::string format_terms_line(std::string_view name, double e, const TermEnergies& terms) {
  std::string line(trim_trailing_blanks(name));
  for (double v : {e, terms.energy_pairwise, terms.energy_sas_ca, terms.energy_hbond_ca,
                   terms.energy_sr, terms.energy_3body, terms.energy_packing, terms.energy_tri}) {
    line += '\t';
    append_g17(line, v);
  }
  return line;
}

int resolved_threads(int requested) {
  if (requested != 0) return requested;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// What scoring one structure needs besides the shared tables; one set per
// thread, reused from one structure to the next.
struct ScoringScratch {
  ResidueArray residues{max_residues};  // grows for a larger structure when the limit allows
  int residues_used = 0;  // records the last structure may have written
  TermEnergies terms;
  WorkArrays work;
};

// The reader overwrites only part of each record it fills (of a missing atom
// only x, not y and z; the cis flag of the first residue not at all), and the
// preparation reads some of what it leaves: the C-alpha of a residue that has
// none, for instance. Each structure therefore starts from records as a fresh
// array holds them, so that its score does not depend on the structures read
// before it, nor, on several threads, on which thread scored it.
void clear_used_residues(ScoringScratch& scratch) {
  auto& records = scratch.residues.records;
  std::fill_n(records.begin(), std::min<std::size_t>(scratch.residues_used, records.size()), Residue{});
  scratch.residues_used = 0;
}

// Reads the structure into the scratch records, growing them (and reading
// again) while the file holds more residues than they have room for and the
// limit (0: none) allows more. Only the last reading's reports are written.
ImportStatus read_structure(std::string_view name, int limit, ScoringScratch& scratch, std::ostream& out) {
  for (;;) {
    clear_used_residues(scratch);
    // Until the reader says how many it filled, every record may be written.
    scratch.residues_used = scratch.residues.capacity();
    const int room = scratch.residues.capacity();
    const int capacity = limit == 0 ? room : std::min(room, limit);
    std::ostringstream reports;
    const ImportStatus read = import_pdb(capacity, name, scratch.residues, reports);
    scratch.residues_used = read.n;
    const bool may_grow = read.over_capacity && capacity == room && (limit == 0 || room < limit) &&
                          room <= std::numeric_limits<int>::max() / 2;
    if (!may_grow) {
      out << reports.view();
      return read;
    }
    const int larger = limit == 0 ? 2 * room : std::min(2 * room, limit);
    scratch.residues.records.resize(static_cast<std::size_t>(larger));
  }
}

// Reads the next name: the line without its CR, cut to max_name_length,
// trailing blanks removed. False at the end of the input.
bool read_name(std::istream& in, std::string& name) {
  if (!std::getline(in, name)) return false;
  if (!name.empty() && name.back() == '\r') name.pop_back();
  if (name.size() > max_name_length) name.resize(max_name_length);
  name.resize(trim_trailing_blanks(name).size());
  return true;
}

// Scores one structure: the reader's reports, the warnings and the result
// line go to `out`. An InputError (the file cannot be read) goes to the caller.
void score_structure(std::string_view name, const EnergyTables& tables, const Weights& weights,
                     const RunOptions& options, ScoringScratch& scratch, std::ostream& out) {
  const ImportStatus read = read_structure(name, options.max_residues, scratch, out);
  if (read.over_capacity) {
    out << " warning: " << name << ": more than " << options.max_residues
        << " residues; structure not scored\n";
    return;
  }
  if (read.n < min_residues) {
    out << " warning: " << name << ": " << read.n << (read.n == 1 ? " residue" : " residues")
        << " read, at least " << min_residues << " needed; structure not scored\n";
    return;
  }
  const double e =
      ca_energy(read.n, scratch.residues, tables, weights, scratch.terms, out, scratch.work);
  out << (options.terms ? format_terms_line(name, e, scratch.terms) : format_result_line(name, e))
      << '\n';
}

int report_open_failure(const InputError& e, std::ostream& out, std::ostream& err) {
  out.flush();  // every line printed so far stays
  err << "cgscore: " << e.what() << '\n';
  err.flush();
  return exit_open_failure;
}

// One thread: each line is written as soon as its structure is scored.
int score_names_in_turn(std::istream& in, std::ostream& out, std::ostream& err,
                        const EnergyTables& tables, const Weights& weights,
                        const RunOptions& options) {
  ScoringScratch scratch;
  std::string name;
  while (read_name(in, name)) {
    try {
      score_structure(name, tables, weights, options, scratch, out);
    } catch (const InputError& e) {
      return report_open_failure(e, out, err);
    }
  }
  out.flush();
  return exit_ok;
}

// One structure of a chunk: its name, and what scoring it printed.
struct ChunkEntry {
  std::string name;
  std::string text;            // messages and line, or what came before a failure
  std::exception_ptr failure;  // set when scoring stopped with an exception
};

// Scores entries [0, count) of `chunk` on scratch.size() threads (fewer for
// a short chunk). Each thread takes the next unscored entry; entries after
// the first failure are left unscored, since their output is never written.
void score_chunk(std::vector<ChunkEntry>& chunk, std::size_t count,
                 std::vector<ScoringScratch>& scratch, const EnergyTables& tables,
                 const Weights& weights, const RunOptions& options) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failure{count};
  const auto work = [&](ScoringScratch& own) {
    std::ostringstream buffer;
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count || i > first_failure.load()) return;
      ChunkEntry& entry = chunk[i];
      buffer.str({});
      try {
        score_structure(entry.name, tables, weights, options, own, buffer);
      } catch (...) {
        entry.failure = std::current_exception();
        std::size_t seen = first_failure.load();
        while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
        }
      }
      entry.text = std::move(buffer).str();
    }
  };
  const std::size_t n_threads = std::min(scratch.size(), count);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(n_threads);
    for (std::size_t t = 1; t < n_threads; ++t) helpers.emplace_back(work, std::ref(scratch[t]));
    work(scratch[0]);
  }  // the helpers join here
}

// Several threads: a chunk of names is read, scored in parallel, then its
// output written in input order.
int score_names_in_chunks(std::istream& in, std::ostream& out, std::ostream& err,
                          const EnergyTables& tables, const Weights& weights,
                          const RunOptions& options, int n_threads) {
  std::vector<ScoringScratch> scratch(static_cast<std::size_t>(n_threads));
  std::vector<ChunkEntry> chunk(
      std::max(min_chunk_names, chunk_names_per_thread * static_cast<std::size_t>(n_threads)));
  for (;;) {
    std::size_t count = 0;
    while (count < chunk.size() && read_name(in, chunk[count].name)) {
      chunk[count].text.clear();
      chunk[count].failure = nullptr;
      ++count;
    }
    if (count == 0) break;
    score_chunk(chunk, count, scratch, tables, weights, options);
    for (std::size_t i = 0; i < count; ++i) {
      out << chunk[i].text;
      if (!chunk[i].failure) continue;
      try {
        std::rethrow_exception(chunk[i].failure);
      } catch (const InputError& e) {
        return report_open_failure(e, out, err);
      }  // anything else ends the run as it would on one thread
    }
    out.flush();  // the chunk's lines appear together
    if (count < chunk.size()) break;
  }
  out.flush();
  return exit_ok;
}

}  // namespace

int score_names(std::istream& in, std::ostream& out, std::ostream& err, const EnergyTables& tables,
                const Weights& weights, const RunOptions& options) {
  if (options.terms) out << terms_header() << '\n';
  const int n_threads = resolved_threads(options.threads);
  if (n_threads == 1) return score_names_in_turn(in, out, err, tables, weights, options);
  return score_names_in_chunks(in, out, err, tables, weights, options, n_threads);
}

int run_cgscore(std::istream& in, std::ostream& out, std::ostream& err, const RunOptions& options) {
  const Weights weights;  // the fixed term weights
  std::optional<EnergyTables> tables;
  try {
    tables.emplace(init(base_dir, data_dir));
  } catch (const InputError& e) {
    err << "cgscore: " << e.what() << '\n';
    err.flush();
    return exit_load_failure;
  }
  return score_names(in, out, err, *tables, weights, options);
}

}  // namespace cg
