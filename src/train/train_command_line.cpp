/*
 * Turns the cgtrain command line into a ParsedTrainArgs for training or one of its alternative
 * jobs. A CLI11 app binds most options straight into the request and its TrainOptions. String
 * choices, the --scale pairs, the freeze list and the orientation term factors are first collected
 * into locals. Only after a successful parse are they translated into enums and per-term arrays.
 * Help, version, a parse error, an unknown family or a bad scale each return early with an exit
 * status; otherwise the joined argv is recorded as the command line.
 */
#include "train/train_command_line.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/exit_status.hpp"
#include "core/output_flush.hpp"

namespace cg {
namespace {

// FAMILY=FACTOR of --scale into the derivation's scale factors; false when
// the family is unknown or the factor not a finite number.
bool apply_scale(const std::string& s, DerivationOptions& derivation) {
  // The split is at the first '=', so "pairwise=1.5" gives family "pairwise" and value "1.5"; a
  // string with no '=' is rejected outright.
  const auto eq = s.find('=');
  if (eq == std::string::npos) return false;
  const std::optional<Term> term = term_named(s.substr(0, eq));
  if (!term) return false;
  // Everything after the first '=' is the value, so a second '=' stays in it and then fails the
  // end-of-string test below.
  const std::string value = s.substr(eq + 1);
  char* end = nullptr;
  const double x = std::strtod(value.c_str(), &end);
  // strtod must consume the whole value: "1.5x" stops at 'x' and is rejected. The explicit empty
  // test catches "pairwise=". Words like "inf" or "nan" parse but fail the finiteness test.
  if (value.empty() || *end != '\0' || !std::isfinite(x)) return false;
  derivation.scale[term_index(*term)] = x;
  return true;
}

}  // namespace

// exit_status is set only on the early-return paths below; a successful parse returns with the
// request filled and exit_status untouched.
ParsedTrainArgs parse_cgtrain_args(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  ParsedTrainArgs parsed;
  TrainRequest& request = parsed.request;
  TrainOptions& options = request.options;
  CLI::App app{"cgtrain: derives the energy parameter files from real protein chains.\n"
               "Reads training PDB file names on standard input, one per line."};
  // The choice options write into these strings with their defaults. They become RowStatistic,
  // PairReference and OrientationReference values only after parsing.
  std::string statistic = "median";
  std::vector<std::string> scales;
  app.add_option("--out", request.out_dir, "parameter directory to write (created if needed)")->required();
  app.add_option("--fullatom", request.fullatom_dir,
                 "folder of full-atom chains for the side-chain geometry; only chains whose file name "
                 "is also among the training files are used");
  app.add_flag("--fullatom-all", request.fullatom_all, "use every full-atom chain of --fullatom");
  // The membership check guarantees that the ternary at the end sees only "mean" or "median", so
  // anything not "mean" is median.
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
  // The family names come from printed_terms, so the help texts of --scale and --refine-freeze
  // list the same families, comma-separated, that term_named is asked to accept.
  std::string family_list;
  for (const Term t : printed_terms) family_list += (family_list.empty() ? "" : ", ") + std::string(term_info(t).name);
  // Each --scale string is checked only after parsing, by apply_scale; CLI11 itself accepts any
  // text here.
  app.add_option("--scale", scales, "FAMILY=FACTOR: multiply one table family (" + family_list + ")");
  app.add_option("--fit-scales", options.fit_scale_chains,
                 "fit one scale factor per table family on decoys of this many training chains (0: none)");
  app.add_option("--split", request.split,
                 "text recorded in the provenance file saying how the training part was chosen");
  app.set_version_flag("--version", std::string("cgtrain ") + CG_VERSION);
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
  // Up to one name per term is accepted; a repeated name just sets the same frozen flag again.
  app.add_option("--refine-freeze", frozen_families,
                 "table families (" + family_list + ") the refinement leaves at their statistical values")
      ->expected(1, static_cast<int>(n_terms));
  app.add_option("--relaxed-decoys", request.relaxed_folder,
                 "folder of relaxed decoys, one CHAIN.tsv per native (decoys/relaxed/ layout, uncompressed): "
                 "the training chains among them join the refinement with those decoys");
  app.add_option("--refine-only", request.refine_only_file,
                 "file naming the refinement's natives, one chain a line (instead of --refine chains taken "
                 "evenly over the list)");
  app.add_option("--families", request.families_file,
                 "family table (as --write-families writes it) naming the family of every training chain, "
                 "for the held-out part of the refinement");
  app.add_option("--write-families", request.write_families,
                 "instead of training: cluster the chains on standard input into families and write "
                 "FILE (name, family, part) with whole families in the validation part");
  app.add_flag("--write-orientation", request.write_orientation,
               "instead of training: fit the orientation-pair energy of cgscore --extended on the chains "
               "and write it to the --out directory as orientation_pair.tsv (the chains are prepared with "
               "the tables already there)");
  app.add_option("--orientation-pseudocount", request.orientation.pseudocount,
                 "with --write-orientation: added to observed and expected counts of every cell")
      ->check(CLI::Range(0.0, 1e9));
  app.add_option("--orientation-cap", request.orientation.cap, "with --write-orientation: energies are clamped to +-cap")
      ->check(CLI::Range(0.0, 100.0));
  app.add_option("--orientation-weight", request.orientation.weight,
                 "with --write-orientation: the factor of the energy in cgscore's extended_total, recorded in the "
                 "table")
      ->check(CLI::Range(0.0, 100.0));
  std::vector<double> term_factors;
  // expected(n_terms) makes CLI11 demand exactly that many numbers whenever the option is given,
  // so the mapping loop below can index term_factors up to n_terms.
  app.add_option("--orientation-term-factors", term_factors,
                 "with --write-orientation: seven factors of the weighted terms in extended_total, in the order "
                 "pairwise sas hbond short_range three_body packing triplet, recorded in the table (without "
                 "them extended_total is the total plus the weight times the energy)")
      ->expected(n_terms)
      ->check(CLI::Range(-100.0, 100.0));
  app.add_flag("--orientation-shared-cells", request.orientation.shared_cells,
               "with --write-orientation: share each pair linearly between the neighbouring bin centres of its "
               "distance and cosines, so that the energy is continuous in the coordinates");
  // The option handle is kept so that, after parsing, count() can tell whether the flag was given
  // at all.
  const auto half_sphere_weight =
      app.add_option("--half-sphere-weight", request.orientation.half_sphere_weight,
                     "with --write-orientation: also fit the half-sphere energy (burial by side, "
                     "docs/tables/orientation_pair.md) and record it with this factor in extended_total")
          ->check(CLI::Range(-100.0, 100.0));
  std::string orientation_reference = "orientation";
  app.add_option("--orientation-reference", orientation_reference,
                 "with --write-orientation: expected counts from the pair's types and distance (orientation) or "
                 "from its types alone (pooled)")
      ->check(CLI::IsMember({"orientation", "pooled"}));
  app.add_option("--validation-fraction", request.validation_fraction, "share of chains in the validation part")
      ->check(CLI::Range(0.0, 1.0));
  try {
    // parse throws CLI::ParseError both for real errors and for the help and version requests,
    // which is why the handler tells them apart.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version print and succeed; every bad command line is a usage error.
    parsed.exit_status = app.exit(e, out, err) == 0 ? flushed_status(out, err, "cgtrain") : exit_usage;
    return parsed;
  }

  // Presence alone turns the half-sphere fit on. For example, --half-sphere-weight 0 still enables
  // it, with a zero factor.
  request.orientation.half_sphere = half_sphere_weight->count() > 0;
  if (!term_factors.empty()) {
    request.orientation.has_term_factors = true;
    // The k-th given factor belongs to the k-th printed term and is stored at that term's index.
    // The order on the command line therefore follows printed_terms, not Term.
    for (std::size_t k = 0; k < n_terms; ++k)
      request.orientation.term_factors[term_index(printed_terms[k])] = term_factors[k];
  }
  // Only "pooled" and "orientation" pass the check, so every value other than "pooled" maps to the
  // orientation reference.
  request.orientation.reference = orientation_reference == "pooled" ? OrientationReference::pooled
                                                                    : OrientationReference::orientation;
  options.backbone_statistic = statistic == "mean" ? RowStatistic::mean : RowStatistic::median;
  options.derivation.pair_reference = pair_reference == "size" ? DerivationOptions::PairReference::size_class
                                                               : DerivationOptions::PairReference::pooled;
  // Freeze names are resolved after parsing. The first unknown one ends with a usage error, even
  // though the names before it have already set their frozen flags.
  for (const std::string& name : frozen_families) {
    const std::optional<Term> term = term_named(name);
    if (!term) {
      err << "cgtrain: --refine-freeze: unknown table family " << name << "\n";
      parsed.exit_status = exit_usage;
      return parsed;
    }
    options.refine.frozen[term_index(*term)] = true;
  }
  // Scales are applied in the order given, so a later --scale for the same family overwrites an
  // earlier one.
  for (const std::string& s : scales)
    if (!apply_scale(s, options.derivation)) {
      err << "cgtrain: bad --scale " << s << "\n";
      parsed.exit_status = exit_usage;
      return parsed;
    }
  // argv[0] is included and the arguments are joined with single spaces as they stand, without
  // quoting.
  for (int i = 0; i < argc; ++i) request.command_line += (i ? " " : "") + std::string(argv[i]);
  return parsed;
}

}  // namespace cg
