// cgquality: fits the quality model (energydata/quality_model.tsv) on
// training chains, or reports how a model does on validation chains.
//   cgquality fit --data-dir DIR --out FILE [--chains N] [--relaxed FILE]... < train-list
//   cgquality validate --data-dir DIR [--model FILE] [--chains N] [--relaxed FILE]... < validation-list
// The chain files come on standard input, one per line. --chains takes that
// many, evenly spaced in list order (all when the list is shorter), and
// every chain that has relaxed models; their
// decoys draw threading windows and templates from the chains taken. The
// native energy curve of native_z is fitted on every chain listed. --relaxed
// names decompressed decoys/relaxed files; their models join those of their
// native when it is among the chains taken. Same inputs, same output, byte
// for byte, with any --threads.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/exit_status.hpp"
#include "train/quality_fit.hpp"
#include "train/validation.hpp"

namespace {

// `count` chains evenly spaced in list order, and every chain with relaxed
// models, in list order.
std::vector<cg::Chain> chains_taken(const std::vector<cg::Chain>& chains, int count, const cg::RelaxedSets& relaxed) {
  if (count <= 0 || static_cast<std::size_t>(count) >= chains.size()) return chains;
  std::vector<char> take(chains.size(), 0);
  for (int k = 0; k < count; ++k) take[static_cast<std::size_t>(k) * chains.size() / count] = 1;
  std::vector<cg::Chain> out;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const std::string& name = chains[c].name;
    const std::string file = name.substr(name.find_last_of('/') + 1);
    const std::string stem = file.size() > 4 && file.ends_with(".pdb") ? file.substr(0, file.size() - 4) : file;
    if (take[c] || relaxed.count(stem)) out.push_back(chains[c]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"cgquality: fits or validates the quality model of cgscore (chain files on standard input)"};
  app.require_subcommand(1);
  std::string data_dir = "energydata", out_file, model_file;
  int chains = 300, threads = 1;
  std::uint64_t fit_seed = 27, validate_seed = 1;
  double ridge = 1e-3;
  std::vector<std::string> relaxed_files;
  std::string samples_file;
  auto* fit = app.add_subcommand("fit", "fit the model on training chains and write it");
  auto* validate = app.add_subcommand("validate", "report the figures of a model on validation chains");
  for (CLI::App* sub : {fit, validate}) {
    sub->add_option("--data-dir", data_dir, "energy tables (default energydata)");
    sub->add_option("--chains", chains, "chains taken from the list, evenly spaced (default 300; 0: all)")
        ->check(CLI::Range(0, 100000));
    sub->add_option("--relaxed", relaxed_files, "decompressed relaxed decoy files");
    sub->add_option("--threads", threads, "threads (default 1)")->check(CLI::Range(1, 64));
    sub->add_option("--samples", samples_file, "also write every model's features and prediction to FILE");
  }
  fit->add_option("--out", out_file, "model file to write")->required();
  fit->add_option("--seed", fit_seed, "seed of the first chain's decoys (default 27)");
  fit->add_option("--ridge", ridge, "ridge penalty per unit weight on standardised features (default 1e-3)")
      ->check(CLI::Range(0.0, 1e3));
  cg::BoostOptions boost;
  fit->add_option("--trees", boost.trees, "boosted trees of the quality (default 300; 0: the linear model alone)")
      ->check(CLI::Range(0, 100000));
  fit->add_option("--tree-depth", boost.depth, "levels of splits per tree (default 4)")->check(CLI::Range(1, 12));
  fit->add_option("--learning-rate", boost.rate, "scale of each tree's leaves (default 0.1)")
      ->check(CLI::Range(1e-4, 1.0));
  fit->add_option("--min-leaf", boost.min_leaf, "models a leaf keeps at least (default 20)")
      ->check(CLI::Range(1, 100000));
  validate->add_option("--model", model_file, "model file (default: DATA_DIR/quality_model.tsv)");
  validate->add_option("--seed", validate_seed, "seed of the first chain's decoys (default 1)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? cg::exit_ok : cg::exit_usage;
  }
  try {
    const cg::EnergyTables tables = cg::load_parameter_set(data_dir);
    const std::vector<cg::Chain> listed = cg::read_chains(cg::read_name_list(std::cin), std::cerr);
    if (listed.empty()) throw cg::InputError("no chains on standard input");
    const cg::RelaxedSets relaxed = cg::read_relaxed_files(relaxed_files);
    const std::vector<cg::Chain> taken = chains_taken(listed, chains, relaxed);
    cg::QualityDataOptions options;
    options.decoys = cg::quality_decoy_options();
    const std::uint64_t seed = fit->parsed() ? fit_seed : validate_seed;
    options.seed = seed;
    options.threads = threads;
    options.residue_stride = fit->parsed() ? 3 : 1;
    const auto samples = cg::quality_samples(taken, taken, relaxed, tables, options, std::cerr);
    if (fit->parsed()) {
      const auto natives = cg::native_energies(listed, tables);
      const cg::QualityModel model = cg::fit_quality_model(samples, natives, ridge, boost);
      std::ofstream out(out_file, std::ios::binary);
      out << cg::format_quality_model(
          model, {"quality model of cgscore (docs/quality.md), fitted by tools/make_quality.sh:",
                  "cgquality fit on " + std::to_string(taken.size()) + " training chains (" +
                      std::to_string(samples.size()) + " models, decoy seed " + std::to_string(seed) +
                      ", ridge " + std::to_string(ridge) + ", " + std::to_string(boost.trees) + " trees of depth " +
                      std::to_string(boost.depth) + ", rate " + std::to_string(boost.rate) + ", leaves of " +
                      std::to_string(boost.min_leaf) + " or more) and " + std::to_string(natives.size()) +
                      " training natives for the native energy curve",
                  "section\tname\tvalue"});
      out.close();
      if (!out) throw cg::InputError("cannot write " + out_file);
      cg::report_quality(model, samples, std::cerr);
      if (!samples_file.empty()) {
        std::ofstream dump(samples_file);
        cg::write_quality_samples(model, samples, dump);
      }
    } else {
      const cg::QualityModel model =
          model_file.empty() ? cg::load_quality_model(data_dir) : [&] {
            std::ifstream in(model_file, std::ios::binary);
            if (!in) throw cg::InputError("cannot open " + model_file);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return cg::parse_quality_model(text, model_file);
          }();
      cg::report_quality(model, samples, std::cout);
      if (!samples_file.empty()) {
        std::ofstream dump(samples_file);
        cg::write_quality_samples(model, samples, dump);
      }
    }
  } catch (const cg::TablesError& e) {
    std::cerr << "cgquality: " << e.what() << "\n";
    return cg::exit_tables;
  } catch (const cg::InputError& e) {
    std::cerr << "cgquality: " << e.what() << "\n";
    return cg::exit_input;
  }
  return cg::exit_ok;
}
