/*
 * Trains the energy tables from a list of chain files and records how they were made. train_tables
 * runs in a fixed order, each step using the tables the one before left: backbone rows from real
 * backbone atoms, side-chain geometry on backbones rebuilt with those rows, then per-chain feature
 * counts from which the energies are derived. Around that, it can fit per-term scales on decoys of
 * held-out chains and refine the tables on decoys of chosen natives. The TrainSummary filled along
 * the way is what write_provenance prints, so both must agree on orders such as the refinement
 * candidate grid.
 */
#include "train/trainer.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "core/errors.hpp"
#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "geometry/work_arrays.hpp"
#include "train/break_mask.hpp"
#include "train/chain.hpp"
#include "train/discrimination.hpp"
#include "train/family_split.hpp"

namespace cg {

// Decoys for the scale fit come from their own seed, apart from the
// validation programs' decoys.
constexpr std::uint64_t training_decoy_seed = 77;

namespace {

// Decoys for the refinement come from their own seed as well.
constexpr std::uint64_t refinement_decoy_seed = 4242;

// A fixed fifth of the families, whatever their order.
bool held_out_family(const std::string& family) { return name_hash(family) % 5 == 0; }

// A chain's name without folder and `.pdb`, as the relaxed decoys name it.
std::string chain_stem(const std::string& name) {
  std::string base = std::filesystem::path(name).filename().string();
  // Only a `.pdb` ending on a longer name is cut: `data/1abc.pdb` gives `1abc`, while a file named
  // just `.pdb` is kept whole.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".pdb") == 0) base.resize(base.size() - 4);
  return base;
}

// The refinement's natives, in list order: the chains named by
// `refine_only`, or else `refine_chains` chains evenly over the list; and
// every chain with relaxed decoys. None when `refine_chains` is 0 and
// `refine_only` is empty.
std::vector<std::size_t> refinement_natives(const std::vector<std::string>& names, const TrainOptions& options) {
  const std::size_t chains = names.size();
  std::vector<char> picked(chains, 0);
  // refine_only takes precedence over refine_chains; names are compared by file name alone, so
  // folders in either list do not matter.
  if (!options.refine_only.empty()) {
    std::vector<std::string> wanted;
    for (const auto& n : options.refine_only) wanted.push_back(std::filesystem::path(n).filename().string());
    std::sort(wanted.begin(), wanted.end());
    for (std::size_t c = 0; c < chains; ++c)
      picked[c] = std::binary_search(wanted.begin(), wanted.end(),
                                     std::filesystem::path(names[c]).filename().string());
  } else if (options.refine_chains > 0) {
    const std::size_t n = std::min<std::size_t>(options.refine_chains, chains);
    // Even spacing by integer division: 10 chains and refine_chains 4 pick indices 0, 2, 5 and 7.
    // Capping n at the chain count keeps every index distinct.
    for (std::size_t m = 0; m < n; ++m) picked[m * chains / n] = 1;
  }
  // Chains with relaxed decoys are added whichever rule picked the others, matched by chain_stem.
  for (std::size_t c = 0; c < chains; ++c)
    if (options.relaxed.count(chain_stem(names[c]))) picked[c] = 1;
  // Returned in list order, which is the order refine_tables walks them.
  std::vector<std::size_t> out;
  for (std::size_t c = 0; c < chains; ++c)
    if (picked[c]) out.push_back(c);
  return out;
}

// Refines the energy tables on decoys of the `picked` chains, starting from
// `start` (statistics of every other chain, so that the natives are new to
// it), and adds the change of every cell to `tables` (statistics of all
// chains).
void refine_tables(const std::vector<Chain>& chains, const std::vector<std::string>& names,
                   const std::vector<std::size_t>& picked, const FeatureCounts& start_counts,
                   const EnergyTables& start_tables, const TrainOptions& options, std::ostream& progress,
                   TrainSummary& summary, EnergyTables& tables) {
  const Weights weights{};
  std::vector<RankingSet> fit_sets, held_sets;
  for (std::size_t m = 0; m < picked.size(); ++m) {
    const std::size_t c = picked[m];
    const Chain& native = chains[c];
    // Natives under 20 residues give no ranking set.
    if (native.size() < 20) continue;
    RankingSet set;
    set.native = structure_counts(native.type, native.ca, tables, weights);
    // The seed depends only on the chain's index c, so each chain draws its own decoys.
    for (const Decoy& d : make_decoys(native, chains, options.refine_decoys, refinement_decoy_seed + 7919ULL * c)) {
      set.decoys.push_back(structure_counts(d.type, d.ca, tables, weights));
      set.tm.push_back(d.tm);
    }
    // Without a family table each chain is its own family, so the held-out choice then goes by
    // chain name.
    const std::string& family = options.families.empty() ? names[c] : options.families[c];
    auto& sets = held_out_family(family) ? held_sets : fit_sets;
    const auto relaxed = options.relaxed.find(chain_stem(names[c]));
    if (relaxed != options.relaxed.end()) {
      // Relaxed decoys rank like the generator's; the relaxed native, a
      // second native of the same chain, ranks below all of them too, so
      // that the tables learn protein structure and not the relaxation.
      std::vector<SparseCounts> relaxed_natives;
      for (const RelaxedStructure& r : relaxed->second) {
        // Every relaxed trace must have the chain's length, since it is counted with the native's
        // residue types.
        if (static_cast<int>(r.ca.size()) != native.size())
          throw InputError("relaxed decoys of " + relaxed->first + ": traces of " + std::to_string(r.ca.size()) +
                           " residues, the chain has " + std::to_string(native.size()));
        if (r.kind == "native") continue;  // the chain's own trace
        SparseCounts counts = structure_counts(native.type, r.ca, tables, weights);
        // Relaxed natives are set aside rather than ranked as decoys; after the loop they become
        // extra ranking sets.
        if (r.kind == "native_relaxed") {
          relaxed_natives.push_back(std::move(counts));
          continue;
        }
        set.decoys.push_back(std::move(counts));
        set.tm.push_back(r.tm);
        ++summary.relaxed_decoys;
      }
      // This counts chains with relaxed decoys, not relaxed native models.
      ++summary.relaxed_natives;
      for (SparseCounts& n : relaxed_natives) {
        // Each second native copies the decoys and TM-scores as they stand, before `set` is moved
        // below, and its decoys are added to refine_decoys again.
        RankingSet second{std::move(n), set.decoys, set.tm};
        summary.refine_decoys += static_cast<long>(second.decoys.size());
        sets.push_back(std::move(second));
      }
    }
    summary.refine_decoys += static_cast<long>(set.decoys.size());
    sets.push_back(std::move(set));
    if ((m + 1) % 100 == 0) progress << "refinement: decoys of " << m + 1 << " chains counted\n";
  }
  summary.refine_sets = static_cast<int>(fit_sets.size() + held_sets.size());
  summary.refine_held_out = static_cast<int>(held_sets.size());
  // Fitting works on flat vectors: the start tables' fitted cells, the term weights and each
  // cell's count.
  const std::vector<double> start = fitted_values(start_tables);
  const std::vector<double> w = fitted_weights(weights);
  const std::vector<double> cell_counts = flat_counts(start_counts);
  RefineOptions o = options.refine;
  o.cap = options.derivation.cap;
  // The penalty weight and native share: lowest ranking loss on the
  // held-out families, measured with the loss of options.refine whatever
  // share the candidate was fitted with.
  const RefineOptions measure = o;
  // The held-out spreads are computed once from the start values, so every candidate's loss uses
  // the same spreads.
  const std::vector<double> held_spread = set_spreads(held_sets, start, w);
  double best = 0.0;
  bool first = true;
  // Grid search, native share outer and penalty inner. The losses are pushed in this nesting, and
  // write_provenance replays it to label them, so both loops must keep the same order. Ties keep
  // the earlier candidate, since only a strictly lower loss replaces the best.
  for (double share : options.refine_native_shares)
    for (double lambda : options.refine_lambdas) {
      o.native_share = share;
      o.lambda = lambda;
      const auto values = refine_values(fit_sets, start, w, cell_counts, o, progress);
      const double held = ranking_loss(held_sets, values, w, held_spread, measure);
      progress << "refinement: native share " << share << " penalty " << lambda << " held-out loss " << held
               << " (statistical " << ranking_loss(held_sets, start, w, held_spread, measure) << ")\n";
      summary.refine_held_out_loss.push_back(held);
      if (first || held < best) {
        best = held;
        summary.refine_lambda = lambda;
        summary.refine_native_share = share;
      }
      first = false;
    }
  // The chosen pair is refitted on the fit and held-out sets together.
  o.lambda = summary.refine_lambda;
  o.native_share = summary.refine_native_share;
  std::vector<RankingSet> all = std::move(fit_sets);
  for (auto& s : held_sets) all.push_back(std::move(s));
  const std::vector<double> spread = set_spreads(all, start, w);
  summary.refine_loss_before = ranking_loss(all, start, w, spread, measure);
  // The change the tables take: the fit's, or a share of it (exact for a
  // share of 1).
  std::vector<double> values = refine_values(all, start, w, cell_counts, o, progress);
  std::vector<double> change(values.size());
  // change is the step's share of the fit: with step 0.5, a start of 1.0 and a fitted 1.6, the
  // change is 0.3 and `values` becomes 1.3.
  for (std::size_t c = 0; c < change.size(); ++c) change[c] = o.step * (values[c] - start[c]);
  if (o.step != 1.0)
    for (std::size_t c = 0; c < values.size(); ++c) values[c] = start[c] + change[c];
  // `refined` serves only to report the loss after refinement; the returned tables are built
  // below.
  EnergyTables refined = start_tables;
  set_fitted_values(values, refined);
  round_to_file_precision(refined);
  summary.refine_loss_after = ranking_loss(all, fitted_values(refined), w, spread, measure);
  // The change fitted from tables without the natives is added to the tables of all chains and
  // clamped to ±cap: a cell of 0.9 with change 0.3 becomes 1.2 when the cap allows.
  std::vector<double> final_values = fitted_values(tables);
  for (std::size_t c = 0; c < final_values.size(); ++c)
    final_values[c] = std::clamp(final_values[c] + change[c], -o.cap, o.cap);
  set_fitted_values(final_values, tables);
  round_to_file_precision(tables);
}

}  // namespace

EnergyTables train_tables(const std::vector<std::string>& names, const TrainOptions& options,
                          std::ostream& progress, TrainSummary& summary) {
  // An empty list fails before anything is read; a list whose files are all refused fails after
  // reading.
  if (names.empty()) throw InputError("cgtrain: no training files given on standard input");
  std::vector<Chain> chains;
  chains.reserve(names.size());
  std::ostringstream reader_messages;
  // A file the reader refuses is named and left out; the names and
  // families below follow the chains kept.
  TrainOptions kept = options;
  // families is rebuilt in step with the chains kept, since later steps index it by a kept chain's
  // position.
  kept.families.clear();
  std::vector<std::string> kept_names;
  for (std::size_t c = 0; c < names.size(); ++c) {
    Chain chain = read_chain(names[c], reader_messages);
    if (!chain.refused.empty()) {
      progress << chain.refused << " (chain left out)\n";
      summary.refused.push_back(names[c]);
      continue;
    }
    kept_names.push_back(names[c]);
    // options.families is indexed by position in `names`, so when given it needs one entry per
    // name.
    if (!options.families.empty()) kept.families.push_back(options.families[c]);
    chains.push_back(std::move(chain));
    summary.residues += chains.back().size();
    if (chains.size() % 200 == 0) progress << "read " << chains.size() << " chains\n";
  }
  if (chains.empty()) throw InputError("cgtrain: no training file could be read");
  summary.chains = static_cast<int>(chains.size());
  progress << "read " << chains.size() << " chains, " << summary.residues << " residues\n";

  EnergyTables tables;
  // 1. Backbone rows from the real backbone atoms.
  {
    BackboneSamples samples;
    for (const Chain& c : chains) collect_backbone_samples(c, samples);
    summary.units_used = samples.units_used;
    summary.units_skipped = samples.units_skipped;
    summary.backbone_fill = fill_backbone_tables(samples, options.backbone_statistic, tables);
    progress << "backbone rows: " << samples.units_used << " units used, " << samples.units_skipped
             << " skipped (break or missing atom)\n";
  }
  // 2. Side-chain geometry, measured on backbones rebuilt with those rows.
  {
    // Side chains are measured on a rounded copy, so they see the backbone rows as the written
    // files hold them; the unrounded tables then take the geometry.
    EnergyTables rounded = tables;
    round_to_file_precision(rounded);
    const SideChainGeometry g = measure_side_chains(options.fullatom, rounded, progress);
    summary.fullatom_chains = static_cast<int>(g.chains);
    apply_side_chain_geometry(g, tables);
  }
  // The statistics see exactly the geometry that scoring with the written
  // files will see.
  round_to_file_precision(tables);

  // 3. Every energy table, counted on the prepared structures. With a scale
  // fit, every fifth training chain (from the third on) is held out of a
  // first set of counts, so that the fit ranks natives the tables have not
  // seen, as the validation and any real use will.
  const bool fit = options.fit_scale_chains > 0;
  const Weights all_terms{};
  FeatureCounts fit_counts;  // chains not held out
  // The refinement ranks natives that its starting tables have not seen:
  // those tables come from every chain but the refinement's natives.
  const std::vector<std::size_t> refine_natives = refinement_natives(kept_names, kept);
  std::vector<char> is_refine_native(chains.size(), 0);
  for (std::size_t c : refine_natives) is_refine_native[c] = 1;
  FeatureCounts refine_counts;
  std::vector<Chain> held_out;
  int done = 0;
  Diagnostics ignored;  // chain breaks are masked by the counts instead
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const Chain& chain = chains[c];
    const int n = chain.size();
    // Chains under 3 residues are read but add no counts; they still count toward `done`.
    if (n >= 3) {
      Structure residues = trace_residues(chain.type, chain.ca);
      WorkArrays work(n);
      ignored.clear();
      prepare_structure(residues, work, tables, prep_needs(all_terms), ignored);
      FeatureCounts one;
      count_features(residues, work, tables, make_break_mask(chain.ca), one);
      // Each chain's counts go to up to three totals: all chains, all but the refinement natives,
      // and all but the held-out chains. With a scale fit, chains 2, 7, 12 and so on are held out,
      // yet they still enter the first two totals.
      add_counts(summary.counts, one);
      if (!is_refine_native[c]) add_counts(refine_counts, one);
      if (fit && c % 5 == 2)
        held_out.push_back(chain);
      else
        add_counts(fit_counts, one);
    }
    if (++done % 200 == 0) progress << "counted " << done << " chains\n";
  }
  progress << "counted " << done << " chains\n";
  summary.scale = options.derivation.scale;
  DerivationOptions final_options = options.derivation;
  if (fit) {
    EnergyTables fit_tables = tables;
    derive_energies(fit_counts, options.derivation, fit_tables);
    round_to_file_precision(fit_tables);
    // The held-out chains are thinned evenly to fit_scale_chains: 13 held out and 5 wanted give a
    // step of 2.6 and indices 0, 2, 5, 7 and 10.
    if (static_cast<int>(held_out.size()) > options.fit_scale_chains) {
      std::vector<Chain> picked;
      const double step = static_cast<double>(held_out.size()) / options.fit_scale_chains;
      for (int m = 0; m < options.fit_scale_chains; ++m)
        picked.push_back(held_out[static_cast<std::size_t>(m * step)]);
      held_out.swap(picked);
    }
    progress << "scale fit: decoys of " << held_out.size() << " held-out training chains\n";
    const auto sets =
        score_decoy_sets(held_out, chains, fit_tables, DecoyOptions{}, training_decoy_seed, progress);
    const PerTerm fitted = fit_family_scales(sets, progress);
    // The fitted factors multiply the given scales term by term, and those scaled options derive
    // both the final tables and the refinement start.
    for (std::size_t k = 0; k < n_terms; ++k) final_options.scale[k] *= fitted[k];
    summary.scale = final_options.scale;
    summary.fit_natives = static_cast<int>(held_out.size());
  }
  // The final tables come from the counts of every chain, held out or not.
  derive_energies(summary.counts, final_options, tables);
  round_to_file_precision(tables);
  if (!refine_natives.empty()) {
    EnergyTables start = tables;
    // The start is derived with the same scaled options and rounded the same way as the final
    // tables, so the change refine_tables fits carries over to them.
    derive_energies(refine_counts, final_options, start);
    round_to_file_precision(start);
    refine_tables(chains, kept_names, refine_natives, refine_counts, start, kept, progress, summary, tables);
  }
  return tables;
}

void write_provenance(const std::string& path, const Provenance& p, const TrainOptions& options,
                      const TrainSummary& s) {
  std::ofstream out(path);
  if (!out) throw InputError(path + ": cannot create the provenance file");
  // The time is written in UTC; gmtime_r is the POSIX reentrant form.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  const auto& o = options.derivation;
  out << "program: cgtrain " << CG_VERSION << "\n"
      << "date: " << std::put_time(&utc, "%Y-%m-%dT%H:%M:%SZ") << "\n"
      << "command: " << p.command_line << "\n"
      << "split: " << p.split << "\n"
      << "training chains: " << s.chains << " (" << s.residues << " residues)\n"
      << "chains refused by the reader (left out): " << s.refused.size();
  for (const auto& n : s.refused) out << " " << std::filesystem::path(n).filename().string();
  out << "\n"
      << "full-atom chains: " << s.fullatom_chains << "\n"
      << "backbone statistic: " << to_string(options.backbone_statistic) << "\n"
      << "peptide units used: " << s.units_used << ", skipped (break or missing atom): " << s.units_skipped
      << "\n";
  // rows_by_source holds two kinds by four sources, in the order of these labels.
  const char* kinds[2] = {"trans", "cis"};
  const char* sources[4] = {"own samples", "neighbouring dihedral bins", "dihedral bin over span bins",
                            "global"};
  for (int k = 0; k < 2; ++k) {
    out << "backbone rows " << kinds[k] << ":";
    for (int src = 0; src < 4; ++src)
      out << (src ? "," : "") << " " << s.backbone_fill.rows_by_source[k][src] << " " << sources[src];
    out << "\n";
  }
  // The first number leaves out residues_skipped, so it counts the residues whose features were
  // kept.
  out << "residues counted: " << s.counts.residues - s.counts.residues_skipped
      << ", skipped (break in window): " << s.counts.residues_skipped << "\n"
      << "residues by exposure bin (1..20):";
  // The count arrays are indexed from 1: each exposure bin sums the 20 residue types, and each
  // hydrogen-bond bin below sums its 18 second-index entries.
  for (int k = 1; k <= 20; ++k) {
    double v = 0.0;
    for (int t = 1; t <= 20; ++t) v += s.counts.sas(t, k);
    out << " " << v;
  }
  out << "\nhydrogen-bond candidates by distance bin (1..15):";
  for (int b = 1; b <= 15; ++b) out << " " << s.counts.hbond_candidates(b);
  out << "\nhydrogen bonds by distance bin (1..15):";
  for (int b = 1; b <= 15; ++b) {
    double v = 0.0;
    for (int a = 1; a <= 18; ++a) v += s.counts.hbond(b, a);
    out << " " << v;
  }
  out << "\n"
      << "cell pseudocount: " << o.cell_pseudocount << "\n"
      << "prior weight: " << o.prior_weight << "\n"
      << "energy cap: " << o.cap << "\n"
      << "pairwise reference: "
      << (o.pair_reference == DerivationOptions::PairReference::size_class
              ? "distance distribution per chain-size class (below 100, 100-159, 160-249, 250 and more residues)"
              : "distance distribution of all pairs pooled")
      << "\n"
      << "smoothing toward residue-class tables (pairwise, three-body, packing): ";
  if (o.smooth_weight > 0)
    out << "K = " << o.smooth_weight << " expected counts\n";
  else
    out << "none\n";
  out
      << "refinement: ";
  // The refinement block is written only when refine_sets is nonzero.
  if (s.refine_sets == 0) {
    out << "none\n";
  } else {
    const auto& r = options.refine;
    const auto& d = options.refine_decoys;
    out << s.refine_sets << " training chains (" << s.refine_held_out << " of held-out families), "
        << s.refine_decoys << " decoys (per chain: " << d.threadings << " threading, " << d.shuffles
        << " shuffled, perturbed at";
    for (double t : d.perturb_targets) out << " " << t;
    out << " A RMSD (" << d.per_target << " each), template-based on " << d.templates << " of " << d.template_candidates
        << " aligned chains at native fractions";
    for (double f : d.native_fractions) out << " " << f;
    out << ", " << d.near_natives << " near-native)\n";
    if (s.relaxed_natives > 0)
      out << "relaxed decoys: " << s.relaxed_natives << " of those chains add " << s.relaxed_decoys
          << " relaxed models to their decoys, and their relaxed natives rank against the same decoys as "
             "second natives (counted among the chains above)\n";
    out
        << "refinement decoy settings: seed " << refinement_decoy_seed << " + 7919 x chain index, clash distance "
        << d.clash_distance << " A, " << d.template_candidates << " template candidates, native fractions";
    for (double f : d.native_fractions) out << " " << f;
    out << ", near-native model m with 2m crankshaft moves\n"
        << "refinement settings: logistic ranking loss, margin " << r.margin << ", native pairs share "
        << s.refine_native_share << " (held-out losses measured with share " << r.native_share
        << ")" << (r.native_tm_power > 0.0 ? ", native pairs weighted by the decoy's TM-score to the power " +
                                                     std::to_string(r.native_tm_power)
                                               : std::string())
        << [&] {
             // Collects the printed terms whose families the refinement leaves frozen,
             // comma-separated; nothing is added when there are none.
             std::string frozen;
             for (const Term t : printed_terms)
               if (r.frozen[term_index(t)]) frozen += (frozen.empty() ? "" : ", ") + std::string(term_info(t).name);
             return frozen.empty() ? std::string() : ", families left at their statistics: " + frozen;
           }()
        << (r.step != 1.0 ? ", the tables take " + std::to_string(r.step) + " of the fitted change" : std::string())
        << ", decoy pairs from TM-score gap "
        << r.min_tm_gap << " weighted by the gap to the power " << r.gap_power << ", penalty toward the statistics x (1 + " << r.rare_count << " / (count + 1)), "
        << r.iterations << " L-BFGS iterations\n"
        << "refinement candidates tried, native share / penalty weight (held-out ranking loss):";
    // k walks refine_held_out_loss in the nesting refine_tables pushed it, share outer and penalty
    // inner.
    std::size_t k = 0;
    for (double share : options.refine_native_shares)
      for (double lambda : options.refine_lambdas)
        out << " " << share << " / " << lambda << " (" << s.refine_held_out_loss[k++] << ")";
    out << "; chosen " << s.refine_native_share << " / " << s.refine_lambda << "\n"
        << "refinement ranking loss on all chosen chains: " << s.refine_loss_before
        << " statistical (tables without those chains), " << s.refine_loss_after
        << " refined; the change of every cell is added to the statistics of all chains\n";
  }
  out << "family scales";
  // The note on held-out chains is written only when a scale fit recorded its natives.
  if (s.fit_natives > 0) out << " (fitted on decoys of " << s.fit_natives
                              << " training chains held out of the tables used for the fit)";
  out << ":";
  for (const Term t : printed_terms) out << " " << term_info(t).name << "=" << s.scale[term_index(t)];
  out << "\n\ntraining files:\n";
  // Only file names are listed, without folders.
  for (const auto& n : p.training_names) out << std::filesystem::path(n).filename().string() << "\n";
  out << "\nfull-atom files:\n";
  for (const auto& n : p.fullatom_names) out << std::filesystem::path(n).filename().string() << "\n";
  out.close();  // what is still buffered is written here, and may fail here
  if (!out) throw InputError(path + ": cannot write the provenance file");
}

}  // namespace cg
