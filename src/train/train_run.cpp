/*
 * Carries out one cgtrain run after option parsing. run_cgtrain picks one of three paths from the
 * request and turns any exception they throw into exit_input with a message on `err`. Each path
 * reads chain names from `in` and writes one output: the family table, the orientation-pair table
 * in the output directory, or the parameter directory with its provenance file. The request is
 * only read; train copies its TrainOptions before filling in the inputs named by files.
 */
#include "train/train_run.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/exit_status.hpp"
#include "params/param_writer.hpp"
#include "train/family_split.hpp"
#include "train/training_inputs.hpp"
#include "train/validation.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;

// --write-families: the chains named on `in` clustered into families, one
// line per chain (name, the first member of its family, train or
// validation).
void write_family_table(const TrainRequest& request, std::istream& in, std::ostream& err) {
  // The list is checked before any chain is read, so an empty standard input fails at once.
  const std::vector<std::string> listed = read_name_list(in);
  if (listed.empty()) throw InputError("cgtrain: no files given on standard input");
  // Chains the reader refuses are named on `err` and left out.
  const std::vector<Chain> chains = read_chains(listed, err);
  // names follows the chains kept, not `listed`, so index c means the same chain here, in the
  // family result and in the validation marks even when files were refused.
  std::vector<std::string> names;
  for (const Chain& c : chains) names.push_back(c.name);
  const Families fam = cluster_families(chains, FamilyOptions{}, err);
  const std::vector<char> validation = validation_by_family(names, fam, request.validation_fraction);
  std::ofstream out(request.write_families);
  out << "# name\tfamily (first member)\tpart\n";
  // fam.family[c] is used as an index into names, which gives the family's first member; only file
  // names are written.
  for (std::size_t c = 0; c < names.size(); ++c)
    out << fs::path(names[c]).filename().string() << "\t" << fs::path(names[fam.family[c]]).filename().string()
        << "\t" << (validation[c] ? "validation" : "train") << "\n";
  out.close();  // what is still buffered is written here, and may fail here
  if (!out) throw InputError("cgtrain: " + request.write_families + ": cannot write");
  err << "cgtrain: " << fam.pairs_aligned << " pairs aligned, " << fam.links << " links\n";
}

// --write-orientation: the orientation-pair table fitted on the chains named
// on `in`, prepared with the tables of the output directory.
void write_orientation(const TrainRequest& request, std::istream& in, std::ostream& err) {
  const std::vector<std::string> listed = read_name_list(in);
  if (listed.empty()) throw InputError("cgtrain: no files given on standard input");
  // The parameter set in out_dir is loaded first, since counting orientation cells prepares each
  // chain with those tables.
  const EnergyTables tables = load_parameter_set(request.out_dir);
  const std::vector<Chain> chains = read_chains(listed, err);
  // One OrientationCounts gathers the cells of every chain, and the table is fitted once from the
  // total.
  OrientationCounts counts;
  for (const Chain& c : chains)
    count_orientation_cells(c, tables, counts, request.orientation.shared_cells, request.orientation.half_sphere);
  const OrientationTable table = orientation_table_from_counts(counts, request.orientation);
  const OrientationFitOptions& o = request.orientation;
  // The half-sphere text is formatted every time but appended to the comment only when the
  // half-sphere block is on.
  char numbers[200];
  std::snprintf(numbers, sizeof numbers, "pseudocount %g, cap %g, weight %g, reference %s", o.pseudocount, o.cap,
                o.weight, o.reference == OrientationReference::pooled ? "pooled" : "orientation");
  char half_sphere[160];
  std::snprintf(half_sphere, sizeof half_sphere, "; half-sphere block of %ld residues, pseudocount %g, weight %g",
                counts.half_sphere_residues, o.half_sphere_pseudocount, o.half_sphere_weight);
  const std::vector<std::string> comment = {
      "Orientation-dependent residue-pair energy of cgscore --extended (docs/tables/orientation_pair.md).",
      "Rows: type of residue i, type of residue j, side-chain distance bin, then 27 energies (kT) by",
      "orientation cell 9 x (i toward j) + 3 x (j toward i) + (angle between the directions), each a",
      "cosine bin (below -1/3, below 1/3, the rest).",
      "Written by: " + request.command_line,
      std::to_string(chains.size()) + " chains, " + std::to_string(counts.pairs) + " pairs; " + numbers +
          (o.shared_cells ? "; shared cells" : "") + (o.has_term_factors ? "; term factors as given" : "") +
          (o.half_sphere ? half_sphere : "")};
  const fs::path path = fs::path(request.out_dir) / std::string(orientation_table_file);
  std::ofstream out(path);
  out << format_orientation_table(table, comment);
  out.close();
  if (!out) throw InputError("cgtrain: " + path.string() + ": cannot write");
  err << "cgtrain: " << counts.pairs << " pairs of " << chains.size() << " chains; wrote " << path.string() << "\n";
}

// The tables trained on the chains named on `in`, written to the output
// directory with their provenance.
void train(const TrainRequest& request, std::istream& in, std::ostream& err) {
  // A copy, because the full-atom files, relaxed decoys, refinement list and families are filled
  // in here from the files the request names.
  TrainOptions options = request.options;
  Provenance prov;
  prov.command_line = request.command_line;
  prov.split = request.split;
  prov.training_names = read_name_list(in);
  if (!request.fullatom_dir.empty())
    options.fullatom = matching_fullatom_files(request.fullatom_dir, prov.training_names, request.fullatom_all);
  prov.fullatom_names = options.fullatom;
  if (!request.relaxed_folder.empty()) options.relaxed = read_relaxed_folder(request.relaxed_folder);
  if (!request.refine_only_file.empty()) {
    std::ifstream names(request.refine_only_file);
    if (!names) throw InputError(request.refine_only_file + ": cannot open");
    options.refine_only = read_name_list(names);
    // A refinement list that names no chain is an error rather than a run without refinement.
    if (options.refine_only.empty()) throw InputError(request.refine_only_file + ": names no chain");
  }
  if (!request.families_file.empty())
    options.families = read_chain_families(request.families_file, prov.training_names);
  err << "cgtrain: " << prov.training_names.size() << " training chains, " << options.fullatom.size()
      << " full-atom chains\n";
  TrainSummary summary;
  const EnergyTables tables = train_tables(prov.training_names, options, err, summary);
  // The directory is created only after training succeeds, and the provenance is written after the
  // tables.
  fs::create_directories(request.out_dir);
  write_parameter_dir(tables, request.out_dir);
  write_provenance((fs::path(request.out_dir) / provenance_file_name).string(), prov, options, summary);
  err << "cgtrain: wrote " << request.out_dir << "\n";
}

}  // namespace

int run_cgtrain(const TrainRequest& request, std::istream& in, std::ostream& err) {
  try {
    // write_orientation takes precedence over write_families; training runs only when neither is
    // asked for.
    if (request.write_orientation)
      write_orientation(request, in, err);
    else if (request.write_families.empty())
      train(request, in, err);
    else
      write_family_table(request, in, err);
  } catch (const InputError& e) {
    // An InputError's message is printed as it is, while any other exception gets the cgtrain
    // prefix; both end as exit_input.
    err << e.what() << "\n";
    return exit_input;
  } catch (const std::exception& e) {
    err << "cgtrain: " << e.what() << "\n";
    return exit_input;
  }
  return exit_ok;
}

}  // namespace cg
