#include "driver/score_run.hpp"

#include <CLI/CLI.hpp>
#include <cstdio>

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
    "residues or more than 5000 are skipped with a warning.\n"
    "\n"
    "Exit status: 0 at the end of the input; 1 a PDB file could not be read (the\n"
    "lines printed before stay); 2 usage error; 3 the parameter tables could not be\n"
    "loaded (no name is read); 4 any other failure (for instance out of memory).";

std::string_view trim_trailing_blanks(std::string_view s) {
  const auto last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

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

int score_names(std::istream& in, std::ostream& out, std::ostream& err, const EnergyTables& tables,
                const Weights& weights, const RunOptions& options) {
  // One residue array for the whole run, overwritten by each structure.
  ResidueArray residues(max_residues);
  TermEnergies terms;
  WorkArrays work;  // reused by every structure of the run
  if (options.terms) out << terms_header() << '\n';

  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_name_length) line.resize(max_name_length);
    const std::string_view name = trim_trailing_blanks(line);

    ImportStatus read;
    try {
      read = import_pdb(max_residues, name, residues, out);
    } catch (const InputError& e) {
      out.flush();  // every line printed so far stays
      err << "cgscore: " << e.what() << '\n';
      err.flush();
      return exit_open_failure;
    }
    if (read.over_capacity) {
      out << " warning: " << name << ": more than " << max_residues
          << " residues; structure not scored\n";
      continue;
    }
    if (read.n < min_residues) {
      out << " warning: " << name << ": " << read.n << (read.n == 1 ? " residue" : " residues")
          << " read, at least " << min_residues << " needed; structure not scored\n";
      continue;
    }

    const double e = ca_energy(read.n, residues, tables, weights, terms, out, work);
    out << (options.terms ? format_terms_line(name, e, terms) : format_result_line(name, e))
        << '\n';
  }
  out.flush();
  return exit_ok;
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
