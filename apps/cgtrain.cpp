// cgtrain: derives a parameter directory from real chains whose file names
// come on standard input (one per line).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/exit_status.hpp"
#include "params/param_writer.hpp"
#include "train/family_split.hpp"
#include "train/trainer.hpp"
#include "train/validation.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> pdb_files_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".pdb") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Standard output flushed (help and version): 0, or a message and 1 when
// it could not be written.
int finish_output() {
  errno = 0;
  if (std::cout.flush()) return cg::exit_ok;
  std::cerr << "cgtrain: standard output could not be written"
            << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
  return cg::exit_input;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"cgtrain: derives the energy parameter files from real protein chains.\n"
               "Reads training PDB file names on standard input, one per line."};
  std::string out_dir, fullatom_dir, statistic = "median", split = "not stated";
  bool fullatom_all = false;
  cg::TrainOptions options;
  std::vector<std::string> scales;
  app.add_option("--out", out_dir, "parameter directory to write (created if needed)")->required();
  app.add_option("--fullatom", fullatom_dir,
                 "folder of full-atom chains for the side-chain geometry; only chains whose file name "
                 "is also among the training files are used");
  app.add_flag("--fullatom-all", fullatom_all, "use every full-atom chain of --fullatom");
  app.add_option("--backbone-statistic", statistic, "per-row reduction of the backbone samples")
      ->check(CLI::IsMember({"mean", "median"}));
  app.add_option("--pseudocount", options.derivation.cell_pseudocount, "pseudocount added to every cell");
  app.add_option("--prior-weight", options.derivation.prior_weight, "weight in counts of the prior distributions");
  app.add_option("--cap", options.derivation.cap, "energies are clamped to +-cap");
  std::string pair_reference = "pooled";
  app.add_option("--pair-reference", pair_reference,
                 "reference distance distribution of the pairwise table: pooled over all chains, or "
                 "size (per chain-size class)")
      ->check(CLI::IsMember({"pooled", "size"}));
  app.add_option("--smooth", options.derivation.smooth_weight,
                 "weight K (expected counts) of the residue-class table that sparse cells of the pairwise, "
                 "three-body and packing tables are smoothed toward (0: none)")
      ->check(CLI::Range(0.0, 1e6));
  std::string family_list;
  for (int f = 0; f < cg::n_families; ++f)
    family_list += (f == 0 ? "" : ", ") + cg::family_name(static_cast<cg::Family>(f));
  app.add_option("--scale", scales, "FAMILY=FACTOR: multiply one table family (" + family_list + ")");
  app.add_option("--fit-scales", options.fit_scale_chains,
                 "fit one scale factor per table family on decoys of this many training chains (0: none)");
  app.add_option("--split", split, "text recorded in the provenance file saying how the training part was chosen");
  app.set_version_flag("--version", std::string("cgtrain ") + CG_VERSION);
  std::string write_families, families_file;
  app.add_option("--refine", options.refine_chains,
                 "refine the energy tables on decoys of this many training chains (0: none)");
  app.add_option("--refine-iterations", options.refine.iterations, "L-BFGS iterations of each refinement fit")
      ->check(CLI::Range(0, 100000));
  app.add_option("--refine-lambdas", options.refine_lambdas,
                 "candidate penalty weights of the refinement; the one with the lowest held-out ranking loss "
                 "is used")
      ->expected(1, 100)
      ->check(CLI::PositiveNumber);
  app.add_option("--refine-native-shares", options.refine_native_shares,
                 "candidate shares of the native/decoy pairs in each chain's fitted ranking loss (the rest: "
                 "decoy/decoy pairs), each tried with every penalty weight")
      ->expected(1, 100)
      ->check(CLI::Range(0.0, 1.0));
  app.add_option("--refine-native-tm-power", options.refine.native_tm_power,
                 "native/decoy pairs weigh the decoy's TM-score to this power (0: all alike)")
      ->check(CLI::Range(0.0, 100.0));
  app.add_option("--refine-step", options.refine.step,
                 "share of the refinement's fitted change of every cell that the tables take (1: all)")
      ->check(CLI::Range(0.0, 1.0));
  std::vector<std::string> frozen_families;
  app.add_option("--refine-freeze", frozen_families,
                 "table families (" + family_list + ") the refinement leaves at their statistical values")
      ->expected(1, cg::n_families);
  std::string relaxed_folder, refine_only_file;
  app.add_option("--relaxed-decoys", relaxed_folder,
                 "folder of relaxed decoys, one CHAIN.tsv per native (decoys/relaxed/ layout, uncompressed): "
                 "the training chains among them join the refinement with those decoys");
  app.add_option("--refine-only", refine_only_file,
                 "file naming the refinement's natives, one chain a line (instead of --refine chains taken "
                 "evenly over the list)");
  app.add_option("--families", families_file,
                 "family table (as --write-families writes it) naming the family of every training chain, "
                 "for the held-out part of the refinement");
  double validation_fraction = 0.2;
  app.add_option("--write-families", write_families,
                 "instead of training: cluster the chains on standard input into families and write "
                 "FILE (name, family, part) with whole families in the validation part");
  app.add_option("--validation-fraction", validation_fraction, "share of chains in the validation part")
      ->check(CLI::Range(0.0, 1.0));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version print and succeed; every bad command line exits with 2.
    return app.exit(e) == 0 ? finish_output() : 2;
  }

  options.backbone_statistic = statistic == "mean" ? cg::RowStatistic::mean : cg::RowStatistic::median;
  options.derivation.pair_reference = pair_reference == "size"
                                          ? cg::DerivationOptions::PairReference::size_class
                                          : cg::DerivationOptions::PairReference::pooled;
  for (const std::string& name : frozen_families) {
    int f = 0;
    while (f < cg::n_families && cg::family_name(static_cast<cg::Family>(f)) != name) ++f;
    if (f == cg::n_families) {
      std::cerr << "cgtrain: --refine-freeze: unknown table family " << name << "\n";
      return cg::exit_usage;
    }
    options.refine.frozen[f] = true;
  }
  for (const std::string& s : scales) {
    const auto eq = s.find('=');
    bool found = false;
    for (int f = 0; f < cg::n_families && eq != std::string::npos; ++f)
      if (s.substr(0, eq) == cg::family_name(static_cast<cg::Family>(f))) {
        const std::string value = s.substr(eq + 1);
        char* end = nullptr;
        const double x = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(x)) break;
        options.derivation.scale[f] = x;
        found = true;
      }
    if (!found) {
      std::cerr << "cgtrain: bad --scale " << s << "\n";
      return cg::exit_usage;
    }
  }

  if (!write_families.empty()) {
    try {
      const std::vector<std::string> listed = cg::read_name_list(std::cin);
      if (listed.empty()) throw cg::InputError("cgtrain: no files given on standard input");
      // Chains the reader refuses are named on standard error and left out.
      const std::vector<cg::Chain> chains = cg::read_chains(listed, std::cerr);
      std::vector<std::string> names;
      for (const cg::Chain& c : chains) names.push_back(c.name);
      const cg::Families fam = cg::cluster_families(chains, cg::FamilyOptions{}, std::cerr);
      const std::vector<char> validation = cg::validation_by_family(names, fam, validation_fraction);
      std::ofstream out(write_families);
      out << "# name\tfamily (first member)\tpart\n";
      for (std::size_t c = 0; c < names.size(); ++c)
        out << fs::path(names[c]).filename().string() << "\t"
            << fs::path(names[fam.family[c]]).filename().string() << "\t"
            << (validation[c] ? "validation" : "train") << "\n";
      out.close();  // what is still buffered is written here, and may fail here
      if (!out) throw cg::InputError("cgtrain: " + write_families + ": cannot write");
      std::cerr << "cgtrain: " << fam.pairs_aligned << " pairs aligned, " << fam.links << " links\n";
    } catch (const cg::InputError& e) {
      std::cerr << e.what() << "\n";
      return cg::exit_input;
    }
    return cg::exit_ok;
  }

  try {
    cg::Provenance prov;
    for (int i = 0; i < argc; ++i) prov.command_line += (i ? " " : "") + std::string(argv[i]);
    prov.split = split;
    prov.training_names = cg::read_name_list(std::cin);
    if (!fullatom_dir.empty()) {
      std::vector<std::string> training_base;
      for (const auto& n : prov.training_names) training_base.push_back(fs::path(n).filename().string());
      std::sort(training_base.begin(), training_base.end());
      for (const auto& f : pdb_files_in(fullatom_dir)) {
        const std::string base = fs::path(f).filename().string();
        if (fullatom_all || std::binary_search(training_base.begin(), training_base.end(), base))
          options.fullatom.push_back(f);
      }
    }
    prov.fullatom_names = options.fullatom;
    if (!relaxed_folder.empty()) options.relaxed = cg::read_relaxed_folder(relaxed_folder);
    if (!refine_only_file.empty()) {
      std::ifstream in(refine_only_file);
      if (!in) throw cg::InputError(refine_only_file + ": cannot open");
      options.refine_only = cg::read_name_list(in);
      if (options.refine_only.empty()) throw cg::InputError(refine_only_file + ": names no chain");
    }
    if (!families_file.empty()) {
      // name -> family; every training chain must be listed.
      std::ifstream in(families_file);
      if (!in) throw cg::InputError(families_file + ": cannot open");
      std::map<std::string, std::string> family_of;
      std::string row;
      int line_no = 0;
      while (std::getline(in, row)) {
        ++line_no;
        if (row.empty() || row[0] == '#') continue;
        std::istringstream fields(row);
        std::string name, family;
        if (!(fields >> name >> family))
          throw cg::InputError(families_file + ":" + std::to_string(line_no) + ": expected name and family");
        family_of[name] = family;
      }
      for (const auto& n : prov.training_names) {
        const auto it = family_of.find(fs::path(n).filename().string());
        if (it == family_of.end()) throw cg::InputError(families_file + ": no family for " + n);
        options.families.push_back(it->second);
      }
    }
    std::cerr << "cgtrain: " << prov.training_names.size() << " training chains, " << options.fullatom.size()
              << " full-atom chains\n";
    cg::TrainSummary summary;
    const cg::EnergyTables tables = cg::train_tables(prov.training_names, options, std::cerr, summary);
    fs::create_directories(out_dir);
    cg::write_parameter_dir(tables, out_dir);
    cg::write_provenance((fs::path(out_dir) / cg::provenance_file_name).string(), prov, options, summary);
    std::cerr << "cgtrain: wrote " << out_dir << "\n";
  } catch (const cg::InputError& e) {
    std::cerr << e.what() << "\n";
    return cg::exit_input;
  } catch (const std::exception& e) {
    std::cerr << "cgtrain: " << e.what() << "\n";
    return cg::exit_input;
  }
  return cg::exit_ok;
}
