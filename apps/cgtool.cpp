// cgtool: command-line access to the structure-analysis toolkit (RMSD and
// superposition, secondary structure, dihedrals, backbone rebuilding,
// perturbed decoys, per-residue energy profiles, the native_z plot).
// Exit status: 0 success, 1 runtime error (message names the file), 2 usage,
// 3 the parameter tables could not be loaded.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <string>

#include "core/errors.hpp"
#include "core/exit_status.hpp"
#include "core/output_flush.hpp"
#include "driver/table_location.hpp"
#include "toolkit/cgtool_commands.hpp"
#include "toolkit/energy_profile.hpp"
#include "toolkit/native_z_plot.hpp"

namespace {

// Input errors and every other exception a subcommand throws share this one runtime status, apart
// from the table errors, which have their own.
constexpr int exit_runtime = cg::exit_input;
using cg::exit_usage;

}  // namespace

// Parsing only wires things up: each subcommand's callback stores its work in `run`, and main
// calls it once the parse has succeeded. Because require_subcommand(1) demands exactly one
// subcommand, `run` is always set by the time it is called.
int main(int argc, char** argv) {
  CLI::App app{"cgtool: structure-analysis toolkit for PDB files", "cgtool"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("cgtool ") + CG_VERSION);
  // The closures capture by reference the request objects declared below in main. Those objects
  // live until main returns, so they are still valid when `run()` executes after the parse.
  std::function<void()> run;

  cg::RmsdRequest rmsd;
  auto* rmsd_cmd = app.add_subcommand("rmsd", "RMSD of MODEL against REF (same residues in the same order)");
  rmsd_cmd->add_option("REF", rmsd.reference, "reference PDB file")->required();
  rmsd_cmd->add_option("MODEL", rmsd.model, "model PDB file")->required();
  rmsd_cmd
      ->add_option("--method", rmsd.method,
                   "atoms compared: 1 every atom of MODEL, 2 N, CA, C, O, CB (N, CA, C of the last residue), 3 CA")
      ->check(CLI::IsMember({1, 2, 3}))
      ->capture_default_str();
  // The flag is kept so that `--out` can `needs` it: CLI11 rejects `--out` given without `--fit`.
  auto* fit_flag = rmsd_cmd->add_flag("--fit", rmsd.fit, "superimpose MODEL onto REF before measuring");
  rmsd_cmd->add_option("--out", rmsd.fitted_out, "write the superimposed MODEL to this PDB file")->needs(fit_flag);
  // The callback fires after this subcommand's options are filled. Deferring the actual work into
  // `run` takes it out of the parse try block, so its exceptions get the runtime or table statuses
  // rather than usage.
  rmsd_cmd->callback([&] { run = [&] { cg::cgtool_rmsd(rmsd, std::cout, std::cerr); }; });

  std::string ss_file;
  bool ss_ca = false;
  auto* ss_cmd = app.add_subcommand("ss", "secondary structure, one letter per residue (H helix, S strand, L loop)");
  ss_cmd->add_option("FILE", ss_file, "PDB file")->required();
  ss_cmd->add_flag("--ca", ss_ca, "assign from the C-alpha geometry instead of backbone hydrogen bonds");
  ss_cmd->callback([&] { run = [&] { cg::cgtool_ss(ss_file, ss_ca, std::cout, std::cerr); }; });

  std::string dih_file;
  auto* dih_cmd = app.add_subcommand("dihedrals", "per residue: number, name, phi and psi in degrees, cis flag");
  dih_cmd->add_option("FILE", dih_file, "PDB file")->required();
  dih_cmd->callback([&] { run = [&] { cg::cgtool_dihedrals(dih_file, std::cout, std::cerr); }; });

  // Where rebuild and profile found their tables, for the hint when they cannot be loaded.
  cg::TableSources tables;
  std::string rb_in, rb_out, rb_data;
  auto* rb_cmd = app.add_subcommand("rebuild", "keep the C-alpha trace, rebuild N, C, O and CB, write OUT");
  rb_cmd->add_option("FILE", rb_in, "PDB file")->required();
  rb_cmd->add_option("OUT", rb_out, "output PDB file")->required();
  rb_cmd->add_option("--data-dir", rb_data,
                     "parameter directory holding the backbone tables (default: $CGSCORE_DATA, ./energydata, "
                     "installed)");
  // The table sources are computed here, not at declaration, because `rb_data` holds the
  // `--data-dir` value only once parsing has reached this callback. They are stored in the outer
  // `tables` so the TablesError handler can print its hint.
  rb_cmd->callback([&] {
    tables = cg::table_sources(rb_data, cg::installed_tables_dir());
    // choose_data_dir is evaluated inside `run`, so it reads `tables` as this callback left it.
    run = [&] { cg::cgtool_rebuild(rb_in, rb_out, cg::choose_data_dir(tables).dir, std::cout, std::cerr); };
  });

  cg::PerturbRequest perturb;
  auto* pt_cmd = app.add_subcommand("perturb", "write FILE with random offsets on the atoms of some residues: a decoy");
  pt_cmd->add_option("FILE", perturb.file, "PDB file")->required();
  pt_cmd->add_option("OUT", perturb.out_file, "output PDB file")->required();
  pt_cmd->add_option("--sigma", perturb.sigma, "deviation of each coordinate's offset, angstrom")
      ->check(CLI::Range(0.0, 100.0))
      ->capture_default_str();
  pt_cmd->add_option("--seed", perturb.seed, "seed of the offsets")->capture_default_str();
  pt_cmd->add_option("--first", perturb.first, "first residue moved (file order, from 1)")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  pt_cmd->add_option("--last", perturb.last, "last residue moved (0: the last of the file)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  pt_cmd->callback([&] { run = [&] { cg::cgtool_perturb(perturb, std::cout, std::cerr); }; });

  cg::ProfileRequest profile;
  auto* pr_cmd = app.add_subcommand(
      "profile", "per-residue energy along the sequence of one or more structures of a protein, as an SVG plot");
  pr_cmd->add_option("FILE", profile.files, "structure files (PDB or mmCIF, plain or gzipped); the first is the reference")
      ->required();
  // Validators on this option: the range check bounds the value to 1..max_profile_window, then the
  // lambda accepts only odd values. An empty string from the lambda means valid: "5" passes, "4"
  // gets the message.
  pr_cmd->add_option("--window", profile.window, "residues averaged, odd")
      ->check(CLI::Range(1, cg::max_profile_window))
      ->check([](const std::string& s) { return std::atoi(s.c_str()) % 2 == 1 ? "" : "the window must be odd"; })
      ->capture_default_str();
  pr_cmd->add_option("--svg", profile.svg_out, "the plot to write")->required();
  pr_cmd->add_option("--label", profile.labels, "legend label of each file, in order (default: file names)");
  pr_cmd->add_option("--title", profile.title, "title of the plot");
  // The help text is built at run time so it quotes the current worse_min_residues.
  pr_cmd
      ->add_option("--worse-by", profile.worse_by,
                   "shade where a model's window mean lies above the reference's by more than this many energy "
                   "units, over " + std::to_string(cg::worse_min_residues) + " or more residues")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  std::string pr_data;
  pr_cmd->add_option("--data-dir", pr_data, "parameter tables (default: $CGSCORE_DATA, ./energydata, installed)");
  // Unlike rebuild, profile resolves its data directory here in the callback and stores it in the
  // request, which `run` then receives whole.
  pr_cmd->callback([&] {
    tables = cg::table_sources(pr_data, cg::installed_tables_dir());
    profile.tables = cg::choose_data_dir(tables);
    run = [&] { cg::cgtool_profile(profile, std::cout, std::cerr); };
  });

  cg::ZPlotRequest zplot;
  auto* zp_cmd = app.add_subcommand(
      "zplot", "total energy of structures against natives of the same length (native_z), as an SVG plot");
  zp_cmd->add_option("FILE", zplot.files, "structure files (PDB or mmCIF, plain or gzipped), each a point")->required();
  zp_cmd->add_option("--svg", zplot.svg_out, "the plot to write")->required();
  zp_cmd->add_option("--label", zplot.labels, "label of each file, in order (default: file names)");
  zp_cmd->add_option("--title", zplot.title, "title of the plot");
  std::string zp_data;
  zp_cmd->add_option("--data-dir", zp_data,
                     "parameter tables with quality_model.tsv (default: $CGSCORE_DATA, ./energydata, installed)");
  // Same pattern as profile: table sources kept for the hint, chosen directory stored in the
  // request.
  zp_cmd->callback([&] {
    tables = cg::table_sources(zp_data, cg::installed_tables_dir());
    zplot.tables = cg::choose_data_dir(tables);
    run = [&] { cg::cgtool_zplot(zplot, std::cout, std::cerr); };
  });

  // `--help` and `--version` also arrive as ParseError exceptions.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints help, the version or the error, and returns 0 only for help and version. In
    // that case the printed text still has to reach standard output, which flushed_status checks;
    // any other parse error gives the usage status.
    const int code = app.exit(e);
    return code == 0 ? cg::flushed_status(std::cout, std::cerr, "cgtool") : exit_usage;
  }

  // Catch clauses are tried in order, so the more specific TablesError and InputError must come
  // before std::exception.
  try {
    run();
  } catch (const cg::TablesError& e) {
    // `tables` is filled only by the rebuild, profile and zplot callbacks; for the other
    // subcommands the hint is built from a default-constructed TableSources.
    std::cerr << "cgtool: " << e.what() << "\n"
              << "cgtool: " << cg::tables_hint("--data-dir DIR", tables) << "\n";
    return cg::exit_tables;
  } catch (const cg::InputError& e) {
    std::cerr << "cgtool: " << e.what() << "\n";
    return exit_runtime;
  } catch (const std::exception& e) {
    std::cerr << "cgtool: " << e.what() << "\n";
    return exit_runtime;
  }
  // A run that threw nothing still fails if its results could not be written to standard output.
  return cg::flushed_status(std::cout, std::cerr, "cgtool");
}
