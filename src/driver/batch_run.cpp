#include "driver/batch_run.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "driver/classic_lines.hpp"
#include "driver/input_names.hpp"
#include "driver/progress.hpp"
#include "driver/residue_file.hpp"
#include "driver/result_writer.hpp"
#include "driver/score_run.hpp"

namespace cg {

int resolved_threads(int requested) {
  if (requested != 0) return requested;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// Names read ahead and scored together when running on several threads: at
// least this many, so that a chunk's slowest structure is a small share of
// its time, and a few per thread.
constexpr std::size_t min_chunk_names = 256;
constexpr std::size_t chunk_names_per_thread = 16;

int report_open_failure(const InputError& e, std::ostream& out, std::ostream& err) {
  out.flush();  // every line printed so far stays
  err << "cgscore: " << e.what() << '\n';
  err.flush();
  return exit_open_failure;
}

// One thread: each line is written as soon as its structure is scored.
int score_names_in_turn(NameSource& names, std::ostream& out, std::ostream& err, const ScoringSet& set,
                        const RunOptions& options, Progress& progress, std::ostream* per_residue) {
  ScoringScratch scratch;
  std::string name;
  bool any_failed = false;
  std::size_t done = 0;
  std::vector<ResidueRow> residue_rows;
  try {
    while (names.read(name)) {
      progress.erase();
      if (!score_input(name, set, options, scratch, out, err, nullptr,
                       per_residue ? &residue_rows : nullptr))
        any_failed = true;
      if (per_residue) write_residue_rows(*per_residue, residue_rows, options.per_residue_weighted ? &set.weights : nullptr);
      progress.update(++done);
      if (out.bad()) break;  // nothing more can be written: write_failure says so
    }
  } catch (const InputError& e) {
    return report_open_failure(e, out, err);
  }
  out.flush();
  return any_failed ? exit_open_failure : exit_ok;
}

// One structure of a chunk: its name, and what scoring it printed.
struct ChunkEntry {
  std::string name;
  std::string text;            // lines (and classic messages), or what came before a failure
  std::string err_text;        // messages for the error stream
  std::vector<ResidueRow> residue_rows;  // with --per-residue
  bool failed = false;         // the file could not be read and the run went on
  std::exception_ptr failure;  // set when scoring stopped with an exception
};

// Scores entries [0, count) of `chunk` on scratch.size() threads (fewer for
// a short chunk). Each thread takes the next unscored entry; entries after
// the first failure are left unscored, since their output is never written.
void score_chunk(std::vector<ChunkEntry>& chunk, std::size_t count,
                 std::vector<ScoringScratch>& scratch, const ScoringSet& set,
                 const RunOptions& options, bool per_residue) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failure{count};
  const auto work = [&](ScoringScratch& own) {
    std::ostringstream buffer;
    std::ostringstream err_buffer;
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count || i > first_failure.load()) return;
      ChunkEntry& entry = chunk[i];
      buffer.str({});
      err_buffer.str({});
      try {
        entry.failed = !score_input(entry.name, set, options, own, buffer, err_buffer, nullptr,
                                    per_residue ? &entry.residue_rows : nullptr);
      } catch (...) {
        entry.failure = std::current_exception();
        std::size_t seen = first_failure.load();
        while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
        }
      }
      entry.text = std::move(buffer).str();
      entry.err_text = std::move(err_buffer).str();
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
int score_names_in_chunks(NameSource& names, std::ostream& out, std::ostream& err,
                          const ScoringSet& set, const RunOptions& options, int n_threads,
                          Progress& progress, std::ostream* per_residue) {
  std::vector<ScoringScratch> scratch(static_cast<std::size_t>(n_threads));
  std::vector<ChunkEntry> chunk(
      std::max(min_chunk_names, chunk_names_per_thread * static_cast<std::size_t>(n_threads)));
  bool any_failed = false;
  std::size_t done = 0;
  for (;;) {
    std::size_t count = 0;
    const auto clear_entry = [&chunk](std::size_t i) {
      chunk[i].text.clear();
      chunk[i].err_text.clear();
      chunk[i].residue_rows.clear();
      chunk[i].failed = false;
      chunk[i].failure = nullptr;
    };
    // A name line that cannot be read ends the input after the names before it.
    std::exception_ptr input_failure;
    try {
      while (count < chunk.size() && names.read(chunk[count].name)) clear_entry(count++);
    } catch (const InputError&) {
      input_failure = std::current_exception();
    }
    if (count > 0) score_chunk(chunk, count, scratch, set, options, per_residue != nullptr);
    if (input_failure) {
      clear_entry(count);
      chunk[count++].failure = input_failure;
    }
    if (count == 0) break;
    progress.erase();
    for (std::size_t i = 0; i < count; ++i) {
      out << chunk[i].text;
      if (per_residue) write_residue_rows(*per_residue, chunk[i].residue_rows,
                                           options.per_residue_weighted ? &set.weights : nullptr);
      if (!chunk[i].err_text.empty()) {
        out.flush();
        err << chunk[i].err_text;
      }
      any_failed = any_failed || chunk[i].failed;
      if (!chunk[i].failure) continue;
      try {
        std::rethrow_exception(chunk[i].failure);
      } catch (const InputError& e) {
        return report_open_failure(e, out, err);
      }  // anything else ends the run as it would on one thread
    }
    out.flush();  // the chunk's lines appear together
    done += count;
    progress.update(done);
    if (count < chunk.size() || out.bad()) break;
  }
  out.flush();
  return any_failed ? exit_open_failure : exit_ok;
}

}  // namespace

int score_names(std::istream& in, std::ostream& out, std::ostream& err, const ScoringSet& set,
                const RunOptions& options) {
  NameSource names;
  try {
    names = name_source(in, options.inputs, options.list_file);
  } catch (const InputError& e) {
    return report_open_failure(e, out, err);
  }
  std::ofstream per_residue_file;
  std::ostream* per_residue = nullptr;
  if (!options.per_residue_file.empty()) {
    try {
      open_residue_file(per_residue_file, options.per_residue_file, options.per_residue_weighted);
    } catch (const InputError& e) {
      return report_open_failure(e, out, err);
    }
    per_residue = &per_residue_file;
  }
  if (options.terms && options.format == OutputFormat::classic) out << terms_header() << '\n';
  if (options.format == OutputFormat::tsv) out << tsv_header(options.extended) << '\n';
  Progress progress(err, options.progress && !options.quiet, names.total(), &out);
  const int n_threads = resolved_threads(options.threads);
  int status =
      n_threads == 1
          ? score_names_in_turn(names, out, err, set, options, progress, per_residue)
          : score_names_in_chunks(names, out, err, set, options, n_threads, progress, per_residue);
  progress.finish();
  // Results that could not be written are a failure, whatever was scored.
  if (!out.flush()) {
    err << "cgscore: the results could not all be written to the output"
        << (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string()) << '\n';
    status = exit_open_failure;
  }
  if (per_residue) {
    try {
      finish_residue_file(per_residue_file, options.per_residue_file);
    } catch (const InputError& e) {
      status = report_open_failure(e, out, err);
    }
  }
  return status;
}

}  // namespace cg
