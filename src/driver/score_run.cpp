#include "driver/score_run.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <sstream>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/fixed_columns.hpp"
#include "core/residue.hpp"
#include "energy/ca_energy.hpp"
#include "io/input_checks.hpp"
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
    "residues or more than 5000 are skipped with a warning.\n"
    "\n"
    "With --threads N other than 1, names are read in chunks and each chunk is\n"
    "scored on N threads; the output is the same as with one thread, but appears\n"
    "a chunk at a time.\n"
    "\n"
    "A structure that cannot be scored (no residue read; fewer than 3 residues\n"
    "with a CA atom; two CA atoms at one point; a coordinate outside the PDB range;\n"
    "a control byte in its name; a file larger than --max-file-mb or with a line\n"
    "over 64 KiB) gets a warning line, no number. Names that are directories,\n"
    "devices or FIFOs are not read.\n"
    "\n"
    "Exit status: 0 every structure scored or skipped for its size; 1 a PDB file\n"
    "could not be read (the run stops; the lines printed before stay) or a\n"
    "structure could not be scored (the run goes on); 2 usage error; 3 the\n"
    "parameter tables could not be loaded (no name is read); 4 any other failure\n"
    "(for instance out of memory).";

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
  std::uint64_t max_file_mb = parsed.options.max_file_bytes >> 20;
  app.add_option("--max-file-mb", max_file_mb,
                 "largest PDB file read, in MiB (default " + std::to_string(max_file_mb) +
                     "); a larger one is not scored")
      ->check(CLI::Range(std::uint64_t{1}, max_file_mb_limit).description(""))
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
  parsed.options.max_file_bytes = max_file_mb << 20;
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
  ResidueArray residues{max_residues};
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
  std::fill_n(records.begin(), scratch.residues_used, Residue{});
  scratch.residues_used = 0;
}

// Reads the next name: the line without its CR, cut to max_name_length,
// trailing blanks removed. False at the end of the input. A line longer than
// max_name_line is not read to its end: InputError.
bool read_name(std::istream& in, std::string& name) {
  name.clear();
  std::size_t length = 0;
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
      if (length == 0) return false;
      break;
    }
    if (c == '\n') break;
    if (++length > max_name_line)
      throw InputError("standard input: a name line longer than " + std::to_string(max_name_line) +
                       " bytes; no file name is that long");
    if (name.size() < max_name_length + 1) name += static_cast<char>(c);
  }
  if (!name.empty() && name.back() == '\r' && length <= max_name_length + 1) name.pop_back();
  if (name.size() > max_name_length) name.resize(max_name_length);
  name.resize(trim_trailing_blanks(name).size());
  return true;
}

// What became of one structure: scored, skipped for its residue count (a
// documented rule, not a failure), or refused with a warning.
enum class Outcome { scored, skipped, refused };

void warn_not_scored(std::ostream& out, std::string_view name, const std::string& why) {
  out << " warning: " << name << ": " << why << "; structure not scored\n";
}

bool all_finite(double e, const TermEnergies& t) {
  for (double v : {e, t.energy_pairwise, t.energy_sas_ca, t.energy_hbond_ca, t.energy_sr,
                   t.energy_3body, t.energy_packing, t.energy_tri})
    if (!std::isfinite(v)) return false;
  return true;
}

// Scores one structure: the reader's reports, the warnings and the result
// line go to `out`. An InputError (the file cannot be read) goes to the caller.
Outcome score_structure(std::string_view name, const EnergyTables& tables, const Weights& weights,
                        const RunOptions& options, ScoringScratch& scratch, std::ostream& out) {
  if (has_control_byte(name)) {
    out << " warning: name \"" << printable_name(name)
        << "\" holds a control byte; not read, structure not scored\n";
    return Outcome::refused;
  }
  clear_used_residues(scratch);
  scratch.residues_used = max_residues;  // until the reader says how many it filled
  ReadLimits limits;
  limits.max_structure_bytes = options.max_file_bytes;
  const ImportStatus read = import_pdb(max_residues, name, scratch.residues, out, limits);
  scratch.residues_used = read.n;
  if (!read.refused.empty()) {
    out << " warning: " << read.refused << "; structure not scored\n";
    return Outcome::refused;
  }
  if (read.over_capacity) {
    out << " warning: " << name << ": more than " << max_residues
        << " residues; structure not scored\n";
    return Outcome::skipped;
  }
  if (read.n < min_residues) {
    out << " warning: " << name << ": " << read.n << (read.n == 1 ? " residue" : " residues")
        << " read, at least " << min_residues << " needed; structure not scored\n";
    // A file without a single residue was not a structure at all.
    return read.n == 0 ? Outcome::refused : Outcome::skipped;
  }
  const std::string fault = calpha_trace_fault(read.n, scratch.residues, min_residues);
  if (!fault.empty()) {
    warn_not_scored(out, name, fault);
    return Outcome::refused;
  }
  const double e =
      ca_energy(read.n, scratch.residues, tables, weights, scratch.terms, out, scratch.work);
  if (!all_finite(e, scratch.terms)) {
    warn_not_scored(out, name, "energy not a finite number");
    return Outcome::refused;
  }
  out << (options.terms ? format_terms_line(name, e, scratch.terms) : format_result_line(name, e))
      << '\n';
  return Outcome::scored;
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
  bool refused = false;
  try {
    while (read_name(in, name))
      refused |= score_structure(name, tables, weights, options, scratch, out) == Outcome::refused;
  } catch (const InputError& e) {
    return report_open_failure(e, out, err);
  }
  out.flush();
  return refused ? exit_open_failure : exit_ok;
}

// One structure of a chunk: its name, and what scoring it printed.
struct ChunkEntry {
  std::string name;
  std::string text;            // messages and line, or what came before a failure
  std::exception_ptr failure;  // set when scoring stopped with an exception
  Outcome outcome = Outcome::scored;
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
        entry.outcome = score_structure(entry.name, tables, weights, options, own, buffer);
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
  bool refused = false;
  for (;;) {
    std::size_t count = 0;
    // A name line that cannot be read ends the input after the names before it.
    std::exception_ptr input_failure;
    try {
      while (count < chunk.size() && read_name(in, chunk[count].name)) {
        chunk[count].text.clear();
        chunk[count].failure = nullptr;
        ++count;
      }
    } catch (const InputError&) {
      input_failure = std::current_exception();
    }
    if (count > 0) score_chunk(chunk, count, scratch, tables, weights, options);
    if (input_failure) {
      chunk[count].text.clear();
      chunk[count].failure = input_failure;
      ++count;
    }
    if (count == 0) break;
    for (std::size_t i = 0; i < count; ++i) {
      out << chunk[i].text;
      if (!chunk[i].failure) {
        refused |= chunk[i].outcome == Outcome::refused;
        continue;
      }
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
  return refused ? exit_open_failure : exit_ok;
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
