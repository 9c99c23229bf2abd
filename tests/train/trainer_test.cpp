// The trainer: its output loads back cell for cell, a tiny training set
// gives finite tables with every backbone row filled, and the counting loops
// visit exactly the cells the energy terms read.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <tuple>

#include "energy/ca_energy.hpp"
#include "energy/hbond_ca.hpp"
#include "energy/packing.hpp"
#include "energy/pairwise.hpp"
#include "energy/sas_ca.hpp"
#include "energy/short_range.hpp"
#include "energy/three_body.hpp"
#include "energy/triplet.hpp"
#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "params/loader.hpp"
#include "params/param_writer.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"
#include "train/break_mask.hpp"
#include "train/chain.hpp"
#include "train/energy_derivation.hpp"
#include "io/pdb_reader.hpp"
#include "core/errors.hpp"
#include "train/decoys.hpp"
#include "train/discrimination.hpp"
#include "train/family_split.hpp"
#include "train/refinement.hpp"
#include "train/relaxed_decoys.hpp"
#include "train/validation.hpp"
#include "train/trainer.hpp"

namespace fs = std::filesystem;

namespace cg {
namespace {

using test::WorkingDirectory;

std::string structure(const char* name) { return test::shared_dir() + "/structures/" + name; }

// A tiny training set of real chains (full-atom files, so they also serve
// for the side-chain geometry); 1a0q carries chain breaks and cis prolines.
const std::vector<std::string>& tiny_set() {
  static const std::vector<std::string> names = {structure("1crn.pdb"), structure("1ubq.pdb"),
                                                 structure("1aki.pdb"), structure("1a0q.pdb")};
  return names;
}

const EnergyTables& tiny_tables() {
  static const EnergyTables tables = [] {
    TrainOptions options;
    options.fullatom = tiny_set();
    TrainSummary summary;
    std::ostringstream progress;
    return train_tables(tiny_set(), options, progress, summary);
  }();
  return tables;
}

template <std::size_t R>
bool all_finite(const Table<R>& t) {
  for (double v : t.cells)
    if (!std::isfinite(v)) return false;
  return true;
}

TEST(Trainer, TinyTrainingSetGivesFiniteTables) {
  const EnergyTables& t = tiny_tables();
  for (const Table<2>* b : {&t.frame_n, &t.frame_o, &t.frame_h, &t.frame_c, &t.frame_n_cis, &t.frame_o_cis,
                            &t.frame_h_cis, &t.frame_c_cis})
    EXPECT_TRUE(all_finite(*b));
  EXPECT_TRUE(all_finite(t.hbond));
  EXPECT_TRUE(all_finite(t.sas));
  EXPECT_TRUE(all_finite(t.pairwise));
  EXPECT_TRUE(all_finite(t.short_range_helix) && all_finite(t.short_range_strand) &&
              all_finite(t.short_range_loop));
  EXPECT_TRUE(all_finite(t.three_body));
  EXPECT_TRUE(all_finite(t.triplet));
  for (const Table<2>* p :
       {&t.helix_i3, &t.helix_i4, &t.strand_i2, &t.antiparallel_bonded, &t.antiparallel_facing,
        &t.antiparallel_bonded_step, &t.antiparallel_facing_step, &t.parallel, &t.parallel_step_forward,
        &t.parallel_step_backward, &t.helix_helix, &t.helix_strand, &t.strand_strand})
    EXPECT_TRUE(all_finite(*p));
  for (int ty = 1; ty <= 20; ++ty) {
    EXPECT_GT(t.residue_radius(ty), 1.0) << ty;
    EXPECT_GT(t.side_chain_area(ty), 1.0) << ty;
    for (int u = ty; u <= 20; ++u) {
      EXPECT_GT(t.helix_helix_cutoff(ty, u), 3.0);
      EXPECT_LT(t.helix_helix_cutoff(ty, u), 15.0);
    }
  }
}

// Without full-atom chains the side-chain spheres fall back to atom size:
// the set still loads and scores (no zero area to divide by).
TEST(Trainer, WithoutFullAtomChainsSpheresFallBackToAtomSize) {
  TrainOptions options;
  TrainSummary summary;
  std::ostringstream progress;
  const EnergyTables t = train_tables({structure("1crn.pdb"), structure("1ubq.pdb")}, options, progress, summary);
  for (int ty = 1; ty <= 20; ++ty) {
    EXPECT_DOUBLE_EQ(t.residue_radius(ty), 1.7);
    EXPECT_GT(t.side_chain_area(ty), 30.0);
  }
  EXPECT_TRUE(all_finite(t.sas));
  EXPECT_TRUE(all_finite(t.pairwise));
}

// Every row, trans and cis, places N, O, C and H well away from
// the C-alpha of the unit (none left at zero), however sparse the data.
TEST(Trainer, BackOffFillsEveryBackboneRow) {
  const EnergyTables& t = tiny_tables();
  auto len = [](const Table<2>& x, int k) {
    return std::sqrt(x(1, k) * x(1, k) + x(2, k) * x(2, k) + x(3, k) * x(3, k));
  };
  for (int kind = 0; kind < 2; ++kind) {
    const Table<2>& xn = kind ? t.frame_n_cis : t.frame_n;
    const Table<2>& xc = kind ? t.frame_c_cis : t.frame_c;
    const Table<2>& xo = kind ? t.frame_o_cis : t.frame_o;
    const Table<2>& xh = kind ? t.frame_h_cis : t.frame_h;
    for (int k = 1; k <= backbone_rows; ++k) {
      // Rows filled from pooled neighbours average over several peptide
      // orientations and sit closer to C-alpha than any single unit does.
      ASSERT_GT(len(xc, k), 1.0) << "row " << k << " kind " << kind;
      ASSERT_GT(len(xn, k), 1.0) << "row " << k << " kind " << kind;
      ASSERT_GT(len(xo, k), 1.0) << "row " << k << " kind " << kind;
      ASSERT_GT(len(xh, k), 1.0) << "row " << k << " kind " << kind;
    }
  }
}

TEST(Trainer, OutputLoadsBackCellForCell) {
  const test::ScopedTempDir tmp("cgtrain");
  write_parameter_dir(tiny_tables(), tmp.file("params"));
  WorkingDirectory cd(tmp.path());
  const EnergyTables loaded = init("./", "params/");
  EXPECT_EQ(test::tables_difference(tiny_tables(), loaded), "");
}

TEST(Trainer, ProgramWritesLoadableDirectoryAndProvenance) {
  const test::ScopedTempDir tmp("cgtrain");
  const std::string list = tmp.file("list.txt");
  {
    std::ofstream out(list);
    for (const auto& n : tiny_set()) out << n << "\n";
  }
  const std::string cmd = std::string(CG_BINARY_DIR) + "/cgtrain --out " + tmp.file("params") +
                          " --fullatom " + test::shared_dir() + "/structures --split test < " + list +
                          " 2> " + tmp.file("progress.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream prov(tmp.file("params/PROVENANCE"));
  std::stringstream text;
  text << prov.rdbuf();
  EXPECT_NE(text.str().find("training chains: 4"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("1crn.pdb"), std::string::npos);
  WorkingDirectory cd(tmp.path());
  const EnergyTables loaded = init("./", "params/");
  EXPECT_EQ(test::tables_difference(tiny_tables(), loaded), "");
}

TEST(Trainer, ProgramRejectsBadInputWithItsStatus) {
  const test::ScopedTempDir tmp("cgtrain");
  const std::string prog = std::string(CG_BINARY_DIR) + "/cgtrain";
  const std::string out = " --out " + tmp.file("params");
  struct Case {
    std::string args, input;
    int status;
  } cases[] = {
      {out, "", 1},                                   // no training file
      {out, "/nonexistent/x.pdb\n", 1},               // unreadable file
      {"", structure("1crn.pdb") + "\n", 2},          // --out missing
      {out + " --scale sas=abc", "", 2},              // bad factor
      {out + " --scale colour=2", "", 2},             // unknown family
      {out + " --backbone-statistic mode", "", 2},    // unknown statistic
      {out + " --pair-reference shuffled", "", 2},    // unknown reference
      {out + " --smooth -1", "", 2},                  // negative smoothing weight
      {out, std::string(5000, 'a') + "\n", 1},        // a name line past the bound
  };
  for (const Case& c : cases) {
    const std::string input = tmp.file("in.txt");
    std::ofstream(input) << c.input;
    const std::string cmd = prog + c.args + " < " + input + " > /dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << c.args;
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.args;
  }
}

TEST(Trainer, NameListBoundsItsLinesAndNamesTheLine) {
  std::istringstream fine("a.pdb \n\n b.pdb\r\n" + std::string(max_name_line, 'c'));
  const std::vector<std::string> names = read_name_list(fine);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "a.pdb");
  EXPECT_EQ(names[1], " b.pdb");
  EXPECT_EQ(names[2].size(), max_name_line);
  std::istringstream too_long("a.pdb\n" + std::string(max_name_line + 1, 'c') + "\nb.pdb\n");
  try {
    read_name_list(too_long, "list.txt");
    FAIL() << "a line past the bound was accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("list.txt: line 2: longer than 4096"), std::string::npos) << e.what();
  }
}

// A file the reader refuses (a line past its bound) is named and left out of
// training; the chains that remain are trained on.
TEST(Trainer, RefusedChainIsNamedAndLeftOut) {
  const test::ScopedTempDir tmp("cgtrain");
  const std::string bad = tmp.file("huge_line.pdb");
  {
    std::ifstream in(structure("1crn.pdb"));
    std::ofstream out(bad);
    out << in.rdbuf() << "REMARK " << std::string(default_max_line_bytes + 10, 'x') << "\n";
  }
  std::ostringstream quiet;
  const Chain refused = read_chain(bad, quiet);
  EXPECT_EQ(refused.size(), 0);
  EXPECT_NE(refused.refused.find("huge_line.pdb"), std::string::npos) << refused.refused;
  std::ostringstream messages;
  const std::vector<Chain> kept = read_chains({structure("1crn.pdb"), bad}, messages);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(messages.str().find("huge_line.pdb"), std::string::npos);

  std::vector<std::string> names = tiny_set();
  names.insert(names.begin() + 1, bad);
  TrainOptions options;
  options.fullatom = tiny_set();
  TrainSummary summary;
  std::ostringstream progress;
  const EnergyTables t = train_tables(names, options, progress, summary);
  EXPECT_EQ(summary.chains, 4);
  ASSERT_EQ(summary.refused.size(), 1u);
  EXPECT_NE(progress.str().find("huge_line.pdb"), std::string::npos);
  EXPECT_EQ(test::tables_difference(tiny_tables(), t), "");
}

// Pairs of type A found only in small chains at short distances, pairs of
// type B only in large chains at long distances: against the pooled
// distance distribution A looks drawn to short distances; against the
// distribution of chains of its own size it is as expected (energy 0).
TEST(EnergyDerivation, SizeClassReferenceRemovesTheChainSizeEffect) {
  FeatureCounts c;
  const int a = 9, b = 11;  // oriented types of two residue types, and partners
  c.pairwise(2 * a - 1, a, 3) = 400;
  c.pairwise_rows_by_size(1, 2 * a - 1, a) = 400;
  c.pairwise_bins_by_size(1, 3) = 400;
  c.pairwise(2 * b - 1, b, 18) = 1200;
  c.pairwise_rows_by_size(4, 2 * b - 1, b) = 1200;
  c.pairwise_bins_by_size(4, 18) = 1200;
  EnergyTables t = tiny_tables();
  DerivationOptions o;
  derive_energies(c, o, t);
  EXPECT_LT(t.pairwise(2 * a - 1, a, 3), -0.5);
  EXPECT_GT(t.pairwise(2 * b - 1, b, 3), 0.5);
  o.pair_reference = DerivationOptions::PairReference::size_class;
  derive_energies(c, o, t);
  EXPECT_DOUBLE_EQ(t.pairwise(2 * a - 1, a, 3), 0.0);
  EXPECT_DOUBLE_EQ(t.pairwise(2 * b - 1, b, 18), 0.0);
  EXPECT_DOUBLE_EQ(t.pairwise(2 * b - 1, b, 3), 0.0);  // nothing expected there in large chains
}

// Smoothing: a sparse cell takes the value of its residue-class cell, a
// well-sampled one keeps its own; K = 0 gives the plain ratio.
TEST(EnergyDerivation, SparseCellsAreSmoothedTowardTheirClass) {
  FeatureCounts c;
  // Types 4 and 5 share a class. Type 4 is common (its triple with itself
  // is expected hundreds of times), type 5 rare (its triple expected a
  // tenth of a time, seen once).
  for (int t = 1; t <= 20; ++t) c.three_body_composition(t) = 100;
  c.three_body_composition(4) = 2000;
  c.three_body(4, 4, 4) = 4000;
  c.three_body(5, 5, 5) = 1;
  c.three_body(1, 2, 3) = 2000;
  EnergyTables plain = tiny_tables(), smooth = tiny_tables();
  DerivationOptions o;
  derive_energies(c, o, plain);
  o.smooth_weight = 10;
  derive_energies(c, o, smooth);
  // The class cell of (4, 4, 4) and (5, 5, 5) pools them: strongly favoured.
  EXPECT_LT(smooth.three_body(5, 5, 5), plain.three_body(5, 5, 5) - 0.5);
  EXPECT_NEAR(smooth.three_body(4, 4, 4), plain.three_body(4, 4, 4), 0.5);
  EXPECT_LT(smooth.three_body(4, 4, 4), 0.0);
}

// With arbitrary energies in every table, each term's total equals the sum
// of the energies of the cells the counting loops visited, weighted by the
// visit counts: the statistics see exactly what the terms score.
TEST(Trainer, CountsVisitTheCellsTheTermsRead) {
  for (const char* name : {"1crn.pdb", "1ubq.pdb", "1aki.pdb"}) {
    std::ostringstream quiet;
    const Chain chain = read_chain(structure(name), quiet);
    const int n = chain.size();
    const BreakMask mask = make_break_mask(chain.ca);
    ASSERT_TRUE(mask.clean(1, n)) << name;
    EnergyTables t = test::make_synthetic_tables(7);
    const EnergyTables& real = tiny_tables();
    t.frame_n = real.frame_n, t.frame_o = real.frame_o, t.frame_h = real.frame_h, t.frame_c = real.frame_c;
    t.frame_n_cis = real.frame_n_cis, t.frame_o_cis = real.frame_o_cis, t.frame_h_cis = real.frame_h_cis,
    t.frame_c_cis = real.frame_c_cis;
    t.residue_radius = real.residue_radius, t.side_chain_area = real.side_chain_area,
    t.side_chain_offset = real.side_chain_offset;
    Structure res = trace_residues(chain.type, chain.ca);
    WorkArrays work(n);
    Diagnostics diagnostics;
    prepare_structure(res, work, t, PrepNeeds::all(), diagnostics);
    FeatureCounts c;
    count_features(res, work, t, mask, c);
    // Every term of the list, as the scoring gives it (unweighted).
    Structure scored = trace_residues(chain.type, chain.ca);
    WorkArrays scored_work(n);
    TermEnergies terms;
    ca_energy(scored, t, Weights{}, terms, diagnostics, scored_work);
    for (const TermInfo& info : term_list)
      EXPECT_NEAR(terms.energy[term_index(info.id)], counted_energy(c, t, info.id), 1e-9) << name << " " << info.name;
  }
}

template <std::size_t R>
double cell_total(const Table<R>& counts) {
  double s = 0.0;
  for (const double v : counts.cells) s += v;
  return s;
}

// A broken link (x, x+1) spoils the C-alpha windows (r-2 .. r+2) of residues
// x-1 .. x+2, and for hydrogen bonds the donor windows (i-2 .. i+1) of
// x .. x+2 and the acceptor windows (j-1 .. j+2) of x-1 .. x+1. The counts
// lose exactly the terms' visits that involve a spoilt residue (for a
// ladder step, also the four residues of the step), and nothing else.
TEST(Trainer, ABreakLeavesOutExactlyTheVisitsWhoseWindowsSpanIt) {
  std::ostringstream quiet;
  const Chain chain = read_chain(structure("1ubq.pdb"), quiet);
  const int n = chain.size();
  const EnergyTables& t = tiny_tables();
  Structure res = trace_residues(chain.type, chain.ca);
  WorkArrays work(n);
  Diagnostics diagnostics;
  prepare_structure(res, work, t, PrepNeeds::all(), diagnostics);
  const BreakMask whole = make_break_mask(chain.ca);
  ASSERT_TRUE(whole.clean(1, n));
  FeatureCounts all;
  count_features(res, work, t, whole, all);
  // In the first strand, in the helix, and in a strand of the sheet's far edge.
  for (const int x : {4, 28, 67}) {
    BreakMask broken = whole;
    for (int i = x + 1; i <= n + 1; ++i) broken.broken_before[i] = 1;
    FeatureCounts kept;
    count_features(res, work, t, broken, kept);
    EXPECT_EQ(kept.residues_skipped, 4) << x;

    const auto spoilt = [&](std::initializer_list<int> residues) {
      for (const int r : residues)
        if (r >= x - 1 && r <= x + 2) return true;
      return false;
    };
    double pairwise = 0, sas = 0, hbond = 0, short_range = 0, three_body = 0, triplet = 0, packing = 0;
    visit_pairwise_cells(res, work, [&](const PairwiseCell& c) { pairwise += spoilt({c.i, c.j}); });
    visit_sas_cells(res, work, t, diagnostics, [&](const SasCell& c) { sas += spoilt({c.residue}); });
    visit_hbond_cells(res, work, [&](const HbondCell& c) {
      hbond += (c.donor >= x && c.donor <= x + 2) || (c.acceptor >= x - 1 && c.acceptor <= x + 1);
    });
    visit_short_range_cells(res, work, [&](const ShortRangeCell& c) { short_range += spoilt({c.residue}); });
    visit_three_body_cells(res, work, [&](const ThreeBodyCell& c) { three_body += spoilt({c.i, c.j, c.k}); });
    visit_triplet_cells(res, work, [&](const TripletCell& c) {
      triplet += spoilt({c.i, c.i + 1, c.i + 2, c.j, c.j + 1, c.j + 2});
    });
    visit_packing_cells(res, work, t, [&](const PackingCell& c) {
      packing += spoilt({c.first, c.second}) ||
                 (c.step != 0 && spoilt({c.ladder_i, c.ladder_j, c.ladder_i + 2, c.ladder_j + 2 * c.step}));
    });
    EXPECT_GT(pairwise, 0) << x;
    EXPECT_EQ(cell_total(all.pairwise) - cell_total(kept.pairwise), pairwise) << x;
    EXPECT_EQ(cell_total(all.sas) - cell_total(kept.sas), sas) << x;
    EXPECT_EQ(cell_total(all.hbond) - cell_total(kept.hbond), hbond) << x;
    double sr_all = 0, sr_kept = 0;
    for (int s = 0; s < 3; ++s) sr_all += cell_total(short_range_table(all, s)), sr_kept += cell_total(short_range_table(kept, s));
    EXPECT_EQ(sr_all - sr_kept, short_range) << x;
    EXPECT_EQ(cell_total(all.three_body) - cell_total(kept.three_body), three_body) << x;
    EXPECT_EQ(cell_total(all.tri) + all.tri_clashes - cell_total(kept.tri) - kept.tri_clashes, triplet) << x;
    double packing_all = 0, packing_kept = 0;
    for (int k = 0; k < n_packing_tables; ++k) {
      packing_all += cell_total(packing_table(all, static_cast<PackingTable>(k)));
      packing_kept += cell_total(packing_table(kept, static_cast<PackingTable>(k)));
    }
    EXPECT_EQ(packing_all - packing_kept, packing) << x;
  }
}

TEST(Decoys, AreDeterministicChainLikeAndAtTheirRmsd) {
  std::ostringstream quiet;
  const Chain native = read_chain(structure("1ubq.pdb"), quiet);
  // A turned copy of the native under another name is a perfect template.
  Chain copy = native;
  copy.name = "copy";
  for (Vec3& p : copy.ca) p = {-p[1] + 3.0, p[0] - 7.0, p[2] + 1.0};
  const std::vector<Chain> others = {read_chain(structure("1aki.pdb"), quiet), native, copy};
  DecoyOptions options;
  options.threadings = 3;
  options.shuffles = 2;
  const auto a = make_decoys(native, others, options, 42);
  const auto b = make_decoys(native, others, options, 42);
  ASSERT_EQ(a.size(), b.size());
  int kinds[n_decoy_kinds] = {};
  for (std::size_t m = 0; m < a.size(); ++m) {
    EXPECT_EQ(a[m].ca, b[m].ca);
    EXPECT_EQ(a[m].tm, b[m].tm);
    EXPECT_GE(a[m].tm, 0.0);
    EXPECT_LE(a[m].tm, 1.0 + 1e-12);
    EXPECT_EQ(a[m].type, b[m].type);
    ++kinds[static_cast<int>(a[m].kind)];
    ASSERT_EQ(a[m].ca.size(), native.ca.size());
    if (a[m].kind == DecoyKind::perturbed || a[m].kind == DecoyKind::near_native ||
        a[m].kind == DecoyKind::template_based) {
      for (std::size_t i = 1; i < a[m].ca.size(); ++i) {
        const Vec3 &p = a[m].ca[i - 1], &q = a[m].ca[i];
        const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                   (p[2] - q[2]) * (p[2] - q[2]));
        EXPECT_NEAR(d, 3.8, 0.1);
      }
      EXPECT_GE(closest_nonlocal_approach(a[m].ca),
                std::min(options.clash_distance, closest_nonlocal_approach(native.ca)));
      EXPECT_NEAR(a[m].rmsd, superposed_rmsd(a[m].ca, native.ca), 1e-9);
    }
    if (a[m].kind == DecoyKind::shuffled) {
      std::vector<int> x = a[m].type, y = native.type;
      std::sort(x.begin(), x.end());
      std::sort(y.begin(), y.end());
      EXPECT_EQ(x, y);
    }
  }
  EXPECT_EQ(kinds[0], 3);
  EXPECT_GE(kinds[1], static_cast<int>(options.perturb_targets.size()));
  EXPECT_EQ(kinds[2], 2);
  // One model per native fraction on each usable template (the copy at
  // least, whose model without native stretches is the native again).
  EXPECT_GE(kinds[static_cast<int>(DecoyKind::template_based)], static_cast<int>(options.native_fractions.size()));
  const auto on_copy = std::find_if(a.begin(), a.end(), [](const Decoy& d) { return d.label.rfind("copy:", 0) == 0; });
  ASSERT_NE(on_copy, a.end());
  EXPECT_GT(on_copy->tm, 0.99);
  EXPECT_LT(on_copy->rmsd, 0.2);
  EXPECT_EQ(kinds[static_cast<int>(DecoyKind::near_native)], options.near_natives);
}

TEST(Decoys, SuperposedRmsdIgnoresRigidMotion) {
  std::ostringstream quiet;
  const Chain native = read_chain(structure("1crn.pdb"), quiet);
  std::vector<Vec3> moved;
  for (const Vec3& p : native.ca) moved.push_back({-p[1] + 3.0, p[0] - 7.0, p[2] + 1.0});  // 90 deg about z
  EXPECT_NEAR(superposed_rmsd(native.ca, moved), 0.0, 1e-6);
}

}  // namespace
}  // namespace cg

namespace cg {
namespace {

// Figures of a hand-made decoy set: two threading decoys above the native,
// perturbed decoys whose energy rises with RMSD, shuffles below the native.
TEST(Discrimination, FiguresOfAHandMadeSet) {
  auto fam = [](double pairwise, double hbond) {
    PerTerm e{};
    e[term_index(Term::pairwise)] = pairwise;
    e[term_index(Term::hbond)] = hbond;
    return e;
  };
  DecoySetScores s;
  s.native = fam(-10.0, 0.0);
  auto add = [&](DecoyKind k, double rmsd, double tm, PerTerm e) {
    s.kind.push_back(k);
    s.rmsd.push_back(rmsd);
    s.tm.push_back(tm);
    s.decoy.push_back(e);
  };
  add(DecoyKind::threading, 12.0, 0.35, fam(-4.0, 0.0));
  add(DecoyKind::threading, 15.0, 0.2, fam(-6.0, 0.0));
  add(DecoyKind::perturbed, 1.0, 0.9, fam(-8.0, 0.0));
  add(DecoyKind::perturbed, 2.0, 0.8, fam(-6.0, 0.0));
  add(DecoyKind::perturbed, 4.0, 0.5, fam(-2.0, 0.0));
  add(DecoyKind::shuffled, 0.0, 1.0, fam(-11.0, 0.0));
  add(DecoyKind::shuffled, 0.0, 1.0, fam(-12.0, 5.0));
  PerTerm all;
  all.fill(1.0);
  const auto f = discrimination({s}, all);
  const auto& thr = f[static_cast<int>(DecoyKind::threading)];
  EXPECT_EQ(thr.natives, 1);
  EXPECT_DOUBLE_EQ(thr.first, 1.0);
  EXPECT_DOUBLE_EQ(thr.z, 5.0);  // (mean -5 - native -10) / sd 1
  EXPECT_DOUBLE_EQ(thr.rho, 0.5);  // RMSD 0, 12, 15 against energy ranks 1, 3, 2
  // The lowest-energy threading decoy has TM-score 0.2, the best 0.35.
  EXPECT_NEAR(thr.loss, 0.15, 1e-12);
  const auto& per = f[static_cast<int>(DecoyKind::perturbed)];
  EXPECT_DOUBLE_EQ(per.first, 1.0);
  EXPECT_DOUBLE_EQ(per.rho, 1.0);
  EXPECT_DOUBLE_EQ(per.rho_tm, -1.0);
  EXPECT_DOUBLE_EQ(per.loss, 0.0);
  const auto& shu = f[static_cast<int>(DecoyKind::shuffled)];
  EXPECT_DOUBLE_EQ(shu.first, 0.0);  // -11 beats the native's -10
  EXPECT_FALSE(shu.has_rho);
  // The hydrogen-bond family alone sees the native tied with most decoys.
  PerTerm hb{};
  hb[term_index(Term::hbond)] = 1.0;
  EXPECT_DOUBLE_EQ(discrimination({s}, hb)[static_cast<int>(DecoyKind::threading)].first, 0.0);
  // Scaling the only family that separates the kinds does not change ranks.
  PerTerm scaled = all;
  scaled[term_index(Term::pairwise)] = 3.0;
  EXPECT_DOUBLE_EQ(discrimination({s}, scaled)[static_cast<int>(DecoyKind::threading)].z, 5.0);
}

TEST(Discrimination, SpearmanUsesAverageRanksForTies) {
  EXPECT_DOUBLE_EQ(spearman({1, 2, 3, 4}, {10, 20, 30, 40}), 1.0);
  EXPECT_DOUBLE_EQ(spearman({1, 2, 3, 4}, {4, 3, 2, 1}), -1.0);
  EXPECT_NEAR(spearman({0, 0, 1, 2}, {1, 2, 3, 4}), 0.9486832980505138, 1e-12);
  EXPECT_DOUBLE_EQ(spearman({1, 1, 1}, {1, 2, 3}), 0.0);  // undefined: no spread
}

}  // namespace
}  // namespace cg

namespace cg {
namespace {

double total_energy(const std::vector<int>& type, const std::vector<Vec3>& ca, const EnergyTables& t) {
  double e = 0.0;
  for (double v : family_energies(type, ca, t, Weights{})) e += v;
  return e;
}

// The refinement's linear view of the energy is the scorer's total: on a
// native with chain breaks and on template-based and near-native decoys.
TEST(Refinement, StructureCountsGiveTheScorersTotal) {
  const EnergyTables& t = tiny_tables();
  std::ostringstream quiet;
  const Chain broken = read_chain(structure("1a0q.pdb"), quiet);
  const Chain native = read_chain(structure("1ubq.pdb"), quiet);
  DecoyOptions options;
  options.threadings = 0;
  options.perturb_targets = {};
  options.shuffles = 0;
  options.near_natives = 2;
  std::vector<std::pair<std::vector<int>, std::vector<Vec3>>> cases = {{broken.type, broken.ca},
                                                                       {native.type, native.ca}};
  for (const Decoy& d : make_decoys(native, {read_chain(structure("1aki.pdb"), quiet)}, options, 3))
    cases.push_back({d.type, d.ca});
  ASSERT_GE(cases.size(), 4u);
  const std::vector<double> wv = [&] {
    std::vector<double> v = fitted_values(t), w = fitted_weights(Weights{});
    for (std::size_t c = 0; c < v.size(); ++c) v[c] *= w[c];
    return v;
  }();
  for (const auto& [type, ca] : cases) {
    const double want = total_energy(type, ca, t);
    EXPECT_NEAR(sparse_energy(structure_counts(type, ca, t, Weights{}), wv), want, 1e-7 * (1.0 + std::abs(want)));
  }
  EXPECT_EQ(static_cast<int>(fitted_values(t).size()), fitted_cell_count());
}

// Three cells: the native visits cell 0, a decoy of TM-score 0.3 cell 1,
// one of TM-score 0.6 cell 2. From values that rank the native worst, the
// refinement ranks native < TM 0.6 < TM 0.3, the same way twice, and a
// strong penalty keeps the values near the start.
TEST(Refinement, RanksATinySyntheticProblemAsWantedAndRepeatsItself) {
  auto one = [](std::uint32_t cell, float count) {
    SparseCounts s;
    s.cell = {cell};
    s.count = {count};
    return s;
  };
  RankingSet set;
  set.native = one(0, 1);
  set.decoys = {one(1, 1), one(2, 1), one(1, 2)};
  set.tm = {0.3, 0.6, 0.3};
  const std::vector<RankingSet> sets = {set};
  const std::vector<double> start = {1.0, -0.5, 0.5}, weights = {1.0, 1.0, 1.0}, counts = {100, 100, 100};
  RefineOptions o;
  o.lambda = 1e-4;
  o.iterations = 50;
  std::ostringstream quiet;
  const auto v = refine_values(sets, start, weights, counts, o, quiet);
  EXPECT_LT(v[0], v[2]);
  EXPECT_LT(v[2], v[1]);
  EXPECT_EQ(v, refine_values(sets, start, weights, counts, o, quiet));
  const std::vector<double> spread = set_spreads(sets, start, weights);
  EXPECT_LT(ranking_loss(sets, v, weights, spread, o), ranking_loss(sets, start, weights, spread, o));
  o.lambda = 1e3;
  const auto held = refine_values(sets, start, weights, counts, o, quiet);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(held[c], start[c], 1e-2);
}

// A relaxed decoy file written from a chain's trace: each row a kind, a
// TM-score and the trace moved by `shift` along x for every second residue.
std::string relaxed_rows(const Chain& chain, const std::vector<std::tuple<std::string, double, double>>& rows) {
  std::ostringstream out;
  out << "id\tkind\tseed\ttm\tca\n";
  for (const auto& [kind, tm, shift] : rows) {
    out << "x\t" << kind << "\t1\t" << tm << "\t";
    for (std::size_t i = 0; i < chain.ca.size(); ++i)
      out << (i ? " " : "") << chain.ca[i][0] + (i % 2 ? shift : 0.0) << " " << chain.ca[i][1] << " "
          << chain.ca[i][2];
    out << "\n";
  }
  return out.str();
}

// Relaxed decoys bring their chain into the refinement (here the only
// native): the decoys join its set, the relaxed native ranks as a second
// native, and the tables move.
TEST(RelaxedDecoys, JoinTheRefinementOfTheirChain) {
  const test::ScopedTempDir tmp("relaxed");
  std::ostringstream quiet;
  const Chain crn = read_chain(structure("1crn.pdb"), quiet);
  std::ofstream(tmp.file("1crn.tsv")) << relaxed_rows(
      crn, {{"native", 1.0, 0.0}, {"native_relaxed", 0.95, 0.3}, {"native_md", 0.8, 1.0}, {"template_relaxed", 0.4, 3.0}});
  TrainOptions options;
  options.fullatom = tiny_set();
  options.relaxed = read_relaxed_folder(tmp.path());
  ASSERT_EQ(options.relaxed.count("1crn"), 1u);
  options.refine.iterations = 5;
  options.refine_lambdas = {1e-3};
  TrainSummary summary;
  const EnergyTables refined = train_tables(tiny_set(), options, quiet, summary);
  EXPECT_EQ(summary.relaxed_natives, 1);
  EXPECT_EQ(summary.relaxed_decoys, 2);
  EXPECT_EQ(summary.refine_sets, 2);  // the chain, and its relaxed native against the same decoys
  EXPECT_NE(test::tables_difference(tiny_tables(), refined), "");

  // --refine-only names the natives instead of taking them evenly.
  TrainOptions only;
  only.fullatom = tiny_set();
  only.refine_only = {"1ubq.pdb"};
  only.refine.iterations = 2;
  only.refine_lambdas = {1e-3};
  TrainSummary one;
  train_tables(tiny_set(), only, quiet, one);
  EXPECT_EQ(one.refine_sets, 1);
  EXPECT_EQ(one.relaxed_natives, 0);

  // A trace of another length than the chain is refused by name.
  std::ofstream(tmp.file("1crn.tsv")) << "id\tkind\ttm\tca\nx\tnative_md\t0.8\t1 2 3 4 5 6\n";
  options.relaxed = read_relaxed_folder(tmp.path());
  try {
    train_tables(tiny_set(), options, quiet, summary);
    ADD_FAILURE() << "a short trace was taken";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("1crn"), std::string::npos) << e.what();
  }
}

// A frozen family keeps the statistics of all chains cell for cell while
// the others move; the step takes a share of the fitted change.
TEST(Refinement, FrozenFamiliesAndStepsKeepTheStatistics) {
  TrainOptions options;
  options.fullatom = tiny_set();
  options.refine_chains = 4;
  options.refine.iterations = 5;
  options.refine_lambdas = {1e-3};
  options.refine.frozen[term_index(Term::pairwise)] = true;
  options.refine.frozen[term_index(Term::packing)] = true;
  TrainSummary summary;
  std::ostringstream quiet;
  const EnergyTables refined = train_tables(tiny_set(), options, quiet, summary);
  const EnergyTables& stats = tiny_tables();
  EXPECT_EQ(refined.pairwise.cells, stats.pairwise.cells);
  EXPECT_EQ(refined.helix_helix.cells, stats.helix_helix.cells);
  EXPECT_NE(refined.sas.cells, stats.sas.cells);
  EXPECT_NE(refined.three_body.cells, stats.three_body.cells);

  // A step of 0 takes none of the fitted change, half a step about half.
  options.refine.frozen = {};
  auto train_with_step = [&](double step) {
    options.refine.step = step;
    TrainSummary fresh;  // a summary adds up the counts of every run it is given
    return train_tables(tiny_set(), options, quiet, fresh);
  };
  EXPECT_EQ(test::tables_difference(train_with_step(0.0), stats), "");
  const EnergyTables full = train_with_step(1.0);
  const EnergyTables half = train_with_step(0.5);
  double moved_full = 0.0, moved_half = 0.0;
  for (std::size_t c = 0; c < stats.sas.cells.size(); ++c) {
    moved_full += std::abs(full.sas.cells[c] - stats.sas.cells[c]);
    moved_half += std::abs(half.sas.cells[c] - stats.sas.cells[c]);
  }
  EXPECT_GT(moved_full, 0.0);
  EXPECT_NEAR(moved_half, 0.5 * moved_full, 0.05 * moved_full);
}

TEST(RelaxedDecoys, BadRowsAreNamedByFileAndLine) {
  const test::ScopedTempDir tmp("relaxed");
  {  // a row as the decoy builder writes it: columns found by the header
    std::istringstream in(
        "id\tkind\tseed\ttm\tgdt_ts\trmsd\tlabel\topenmm_kj_mol\tsequence\tca\n"
        "1abc_A/t01\ttemplate_relaxed\t7\t0.5321\t0.5\t3.2\tx.pdb:tm50\t-100\tGAV\t0 0 0 3.8 0 0 7.6 0 0\n");
    const auto read = read_relaxed_structures(in, "f.tsv");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].kind, "template_relaxed");
    EXPECT_EQ(read[0].tm, 0.5321);
    ASSERT_EQ(read[0].ca.size(), 3u);
    EXPECT_EQ(read[0].ca[2][0], 7.6);
  }
  const std::string header = "id\tkind\ttm\tca\n";
  struct Case {
    std::string text, where;
  } cases[] = {
      {"id\tkind\tca\nx\tnative\t1 2 3\n", ":1:"},              // no tm column
      {header + "x\tnative\tabc\t1 2 3\n", ":2:"},                 // unreadable TM-score
      {header + "x\tnative\t1.5\t1 2 3\n", ":2:"},                 // TM-score above 1
      {header + "x\tnative\t1\t1 2 3 4\n", ":2:"},                 // coordinates not in triples
      {header + "x\tnative\t1\t1 2 3\ny\tnative_md\t0.5\t1 2 3 4 5 6\n", ":3:"},  // lengths differ
      {header + "x\tnative\n", ":2:"},                               // columns missing
  };
  for (const Case& c : cases) {
    std::ofstream(tmp.file("a.tsv")) << c.text;
    try {
      read_relaxed_file(tmp.file("a.tsv"));
      ADD_FAILURE() << c.text;
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find("a.tsv" + c.where), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(read_relaxed_folder(tmp.file("absent")), InputError);
}

}  // namespace
}  // namespace cg

namespace cg {
namespace {

// A chain and a turned copy of it form one family; unrelated chains stay
// apart.
TEST(FamilySplit, LinksACopyAndNotUnrelatedChains) {
  std::ostringstream quiet;
  const Chain ubq = read_chain(structure("1ubq.pdb"), quiet);
  Chain copy = ubq;
  copy.name = "copy";
  for (Vec3& p : copy.ca) p = {p[2], -p[0] + 4.0, p[1]};
  const std::vector<Chain> chains = {ubq, read_chain(structure("1crn.pdb"), quiet), copy,
                                     read_chain(structure("1aki.pdb"), quiet)};
  const Families f = cluster_families(chains, FamilyOptions{}, quiet);
  EXPECT_EQ(f.family, (std::vector<int>{0, 1, 0, 3}));
}

// Whole families go to validation, never part of one, and no more than the
// share asked for.
TEST(FamilySplit, NoFamilyStraddlesTheSplit) {
  Families f;
  f.family = {0, 0, 0, 3, 4, 4, 6, 7, 8, 9, 10, 10};
  std::vector<std::string> names;
  for (int c = 0; c < 12; ++c) names.push_back("dir/chain" + std::to_string(c) + ".pdb");
  for (double fraction : {0.2, 0.34, 0.5}) {
    const auto v = validation_by_family(names, f, fraction);
    int taken = 0;
    for (int c = 0; c < 12; ++c) {
      EXPECT_EQ(v[c], v[f.family[c]]) << c;
      taken += v[c];
    }
    EXPECT_LE(taken, std::lround(fraction * 12));
    EXPECT_GT(taken, 0);
    EXPECT_EQ(v, validation_by_family(names, f, fraction));
  }
}

}  // namespace
}  // namespace cg
