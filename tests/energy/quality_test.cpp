// The quality model: its file read and written, the features of real
// structures, and the predictions' ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "energy/ca_energy.hpp"
#include "energy/quality.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"

namespace cg {
namespace {

const std::string kStructures = std::string(CG_SHARED_DIR) + "/structures/";
const std::string kTables = std::string(CG_SOURCE_DIR) + "/energydata";

// A model with every coefficient set apart from the others.
QualityModel distinct_model() {
  QualityModel m;
  m.global_intercept = 0.25;
  for (std::size_t k = 0; k < n_global_features; ++k) m.global_weights[k] = 0.01 * static_cast<double>(k + 1) - 0.03;
  m.local_intercept = 0.5;
  for (std::size_t k = 0; k < n_local_features; ++k) m.local_weights[k] = -0.002 * static_cast<double>(k + 1);
  m.native_mean_intercept = 12.5;
  m.native_mean_per_residue = -3.1;
  m.native_sd_intercept = -4.0;
  m.native_sd_per_sqrt_residue = 2.2;
  m.native_sd_floor = 5.0;
  m.calibration = {0.01, 0.9, 0.2, -0.1};
  m.local_half_window = 4;
  // Two trees: contacts < 0.5 -> 0.1; else PRO < 0.05 -> -0.2, else 0.3;
  // and a lone leaf.
  m.global_trees.base = 0.4;
  m.global_trees.trees = {{{18, 0.5, 1, 2, 0.0}, {-1, 0.0, 0, 0, 0.1}, {40, 0.05, 3, 4, 0.0},
                           {-1, 0.0, 0, 0, -0.2}, {-1, 0.0, 0, 0, 0.3}},
                          {{-1, 0.0, 0, 0, 0.01}}};
  return m;
}

TEST(QualityModel, TreesGiveTheQualityWhenThereAreAny) {
  QualityModel m = distinct_model();
  std::array<double, n_global_features> f{};
  f[18] = 1.0;  // contacts
  f[40] = 0.1;  // proline
  EXPECT_DOUBLE_EQ(predict_quality(m, f), 0.4 + 0.3 + 0.01);
  f[40] = 0.0;
  EXPECT_DOUBLE_EQ(predict_quality(m, f), 0.4 - 0.2 + 0.01);
  f[18] = 0.0;
  EXPECT_DOUBLE_EQ(predict_quality(m, f), 0.4 + 0.1 + 0.01);
  m.global_trees.base = 1.5;  // clamped like the linear quality
  EXPECT_EQ(predict_quality(m, f), 1.0);
  m.global_trees = {};
  EXPECT_EQ(predict_quality(m, f), predict_linear_quality(m, f));
}

TEST(QualityModel, WrittenFileReadsBackToTheSameDoubles) {
  const QualityModel m = distinct_model();
  const std::string text = format_quality_model(m, {"made for a test"});
  const QualityModel back = parse_quality_model(text, "test.tsv");
  EXPECT_EQ(back.global_intercept, m.global_intercept);
  EXPECT_EQ(back.global_weights, m.global_weights);
  EXPECT_EQ(back.calibration, m.calibration);
  EXPECT_EQ(back.local_intercept, m.local_intercept);
  EXPECT_EQ(back.local_weights, m.local_weights);
  EXPECT_EQ(back.native_mean_intercept, m.native_mean_intercept);
  EXPECT_EQ(back.native_mean_per_residue, m.native_mean_per_residue);
  EXPECT_EQ(back.native_sd_intercept, m.native_sd_intercept);
  EXPECT_EQ(back.native_sd_per_sqrt_residue, m.native_sd_per_sqrt_residue);
  EXPECT_EQ(back.native_sd_floor, m.native_sd_floor);
  EXPECT_EQ(back.local_half_window, m.local_half_window);
  EXPECT_EQ(back.global_trees.base, m.global_trees.base);
  ASSERT_EQ(back.global_trees.trees.size(), m.global_trees.trees.size());
  for (std::size_t t = 0; t < m.global_trees.trees.size(); ++t) {
    ASSERT_EQ(back.global_trees.trees[t].size(), m.global_trees.trees[t].size());
    for (std::size_t k = 0; k < m.global_trees.trees[t].size(); ++k) {
      const TreeNode &a = back.global_trees.trees[t][k], &b = m.global_trees.trees[t][k];
      EXPECT_EQ(a.feature, b.feature);
      EXPECT_EQ(a.threshold, b.threshold);
      EXPECT_EQ(a.left, b.left);
      EXPECT_EQ(a.right, b.right);
      EXPECT_EQ(a.value, b.value);
    }
  }
  EXPECT_EQ(format_quality_model(back, {"made for a test"}), text);
}

// A written model with one line replaced, dropped or added; the message
// must name the file, and the line where there is one, and what is wrong.
struct BadModelCase {
  const char* what;
  std::string from, to;  // the line starting with `from` replaced by `to` ("" drops it)
  std::string message;
};

TEST(QualityModel, BadFilesAreRefusedNamingLineAndFault) {
  const std::string good = format_quality_model(distinct_model(), {});
  const std::vector<BadModelCase> cases = {
      {"missing coefficient", "global\tsas\t", "", "coefficient \"global sas\" missing"},
      {"unknown name", "global\tsas\t", "global\tsolvent\t1\n",
       "line 3: unknown coefficient \"global solvent\""},
      {"not a number", "native\tsd_floor\t", "native\tsd_floor\tfive\n", "\"five\" is not a finite number"},
      {"infinite", "native\tsd_floor\t", "native\tsd_floor\tinf\n", "\"inf\" is not a finite number"},
      {"non-positive floor", "native\tsd_floor\t", "native\tsd_floor\t0\n", "sd_floor must be positive"},
      {"two fields", "native\tsd_floor\t", "native\tsd_floor 5\n", "expected three tab-separated fields"},
      {"given twice", "native\tsd_floor\t", "native\tsd_floor\t5\nnative\tsd_floor\t6\n", "given twice"},
      {"bad window", "local\thalf_window\t", "local\thalf_window\t-1\n", "half_window must be a whole number"},
      {"trees without base", "trees\tbase\t", "", "trees need \"trees base\""},
      {"unknown tree feature", "tree\t0\t0\t", "tree\t0\t0\tsolvent\t0.5\t1\t2\n", "unknown feature \"solvent\""},
      {"node out of order", "tree\t0\t1\t", "tree\t0\t7\tleaf\t0.1\n", "node 7 out of order"},
      {"tree out of order", "tree\t1\t0\t", "tree\t3\t0\tleaf\t0.1\n", "tree 3 out of order"},
      {"child before parent", "tree\t0\t2\t", "tree\t0\t2\tPRO\t0.05\t1\t4\n",
       "tree 0: node 2: children must come after their parent"},
      {"child past the tree", "tree\t0\t2\t", "tree\t0\t2\tPRO\t0.05\t3\t9\n", "children must come after"},
      {"leaf not finite", "tree\t1\t0\t", "tree\t1\t0\tleaf\tnan\n", "\"nan\" is not a finite number"},
      {"short node", "tree\t1\t0\t", "tree\t1\t0\tPRO\t0.05\n", "a tree node is"},
  };
  for (const BadModelCase& c : cases) {
    std::string text = good;
    const auto at = text.find("\n" + c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at + 1, text.find('\n', at + 1) - at, c.to);
    try {
      parse_quality_model(text, "dir/quality_model.tsv");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const TablesError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("dir/quality_model.tsv: ", 0), 0u) << c.what << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
  }
}

// A model fitted before a term existed has none of that term's three
// coefficients: it loads and weighs the term 0. One or two of the three
// missing is a damaged file.
TEST(QualityModel, ATermIsLeftOutOnlyWithAllThreeOfItsCoefficients) {
  const std::string good = format_quality_model(distinct_model(), {});
  const auto drop = [](std::string text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      const auto at = text.find("\n" + line);
      if (at == std::string::npos) ADD_FAILURE() << line;
      else text.erase(at + 1, text.find('\n', at + 1) - at);
    }
    return text;
  };
  const std::string name(term_names[term_index(Term::hbond)]);
  const QualityModel without =
      parse_quality_model(drop(good, {"global\t" + name + "\t", "global\t" + name + "_sq\t", "local\t" + name + "\t"}),
                          "old.tsv");
  QualityModel expected = distinct_model();
  expected.global_weights[term_index(Term::hbond)] = 0.0;
  expected.global_weights[n_terms + term_index(Term::hbond)] = 0.0;
  expected.local_weights[term_index(Term::hbond)] = 0.0;
  EXPECT_EQ(without.global_weights, expected.global_weights);
  EXPECT_EQ(without.local_weights, expected.local_weights);
  for (const std::vector<std::string>& part :
       {std::vector<std::string>{"global\t" + name + "_sq\t"}, {"global\t" + name + "\t", "local\t" + name + "\t"}})
    EXPECT_THROW(parse_quality_model(drop(good, part), "damaged.tsv"), TablesError) << part[0];
}

TEST(QualityModel, MissingFileIsATablesErrorNamingIt) {
  try {
    load_quality_model("/nonexistent-quality-dir");
    ADD_FAILURE() << "loaded";
  } catch (const TablesError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent-quality-dir/quality_model.tsv"), std::string::npos) << e.what();
  }
}

TEST(QualityModel, ShippedModelLoadsAndNativeCurveIsSensible) {
  const QualityModel m = load_quality_model(kTables);
  // Natives' energies fall with length and spread more for longer chains.
  EXPECT_LT(native_mean(m, 300), native_mean(m, 100));
  EXPECT_GE(native_sd(m, 300), native_sd(m, 100));
  for (const int n : {3, 10, 50, 1000, 5000}) EXPECT_GT(native_sd(m, n), 0.0) << n;
  EXPECT_DOUBLE_EQ(native_z(m, native_mean(m, 150), 150), 0.0);
  EXPECT_DOUBLE_EQ(native_z(m, native_mean(m, 150) + native_sd(m, 150), 150), 1.0);
}

struct Scored {
  Structure residues;
  TermEnergies terms;
  ResidueShares shares;
  double total = 0.0;
};

Scored score(const std::string& file, const EnergyTables& tables) {
  Scored s;
  std::ostringstream messages;
  import_pdb(max_residues, kStructures + file, s.residues, messages);
  // The scorer keeps the C-alpha trace only.
  for (Residue& r : s.residues) {
    const Vec3 ca = r.atom(slot_ca);
    for (auto& a : r.xyz) a = {missing, 0.0, 0.0};
    r.atom(slot_ca) = ca;
  }
  Diagnostics diagnostics;
  WorkArrays work;
  s.shares.reset(s.residues.size());
  s.total = ca_energy(s.residues, tables, Weights{}, s.terms, diagnostics, work, &s.shares);
  return s;
}

// Real natives of every class: features in their ranges, predictions in
// [0, 1], natives predicted good and near the natives' energy curve.
TEST(QualityModel, RealNativesHaveSensibleFeaturesAndPredictions) {
  const EnergyTables tables = load_parameter_dir(kTables);
  const QualityModel m = load_quality_model(kTables);
  for (const char* file : {"1crn.pdb", "1ubq.pdb", "2igd.pdb", "1aki.pdb", "1lzh.pdb", "3ptb.pdb"}) {
    const Scored s = score(file, tables);
    const int n = s.residues.size();
    const auto f = global_features(s.residues, s.terms);
    for (std::size_t t = 0; t < n_terms; ++t) EXPECT_DOUBLE_EQ(f[t], s.terms.energy[t] / n) << file;
    for (std::size_t t = 0; t < n_terms; ++t) EXPECT_DOUBLE_EQ(f[n_terms + t], f[t] * f[t]) << file;
    const std::size_t g = 2 * n_terms;  // the geometric features
    EXPECT_GE(f[g], 0.0);
    EXPECT_LE(f[g] + f[g + 1], 1.0) << file;
    // Compact natives: radius of gyration near 2.2 n^0.38.
    EXPECT_GT(f[g + 2], 1.7) << file;
    EXPECT_LT(f[g + 2], 3.0) << file;
    EXPECT_DOUBLE_EQ(f[g + 3], std::log(static_cast<double>(n)));
    // Natives: about one C-alpha contact per residue or more, part of them
    // long-range; the relative contact order of globular proteins.
    EXPECT_GT(f[g + 4], 1.0) << file;
    EXPECT_GT(f[g + 5], 0.2) << file;
    EXPECT_LT(f[g + 5], f[g + 4]) << file;
    EXPECT_GT(f[g + 6], 0.05) << file;
    EXPECT_LT(f[g + 6], 0.5) << file;
    // The composition adds up to one.
    double composition = 0.0;
    for (std::size_t k = g + 7; k < n_global_features; ++k) composition += f[k];
    EXPECT_NEAR(composition, 1.0, 1e-12) << file;
    const double q = predict_quality(m, f);
    EXPECT_GE(q, 0.6) << file;
    EXPECT_LE(q, 1.0) << file;
    // Within the natives' band (validation natives: 0.7 +- 1.2).
    EXPECT_LT(std::abs(native_z(m, s.total, n)), 4.0) << file;
    const auto local = predict_local_quality(m, s.residues, s.shares, {}, q);
    ASSERT_EQ(static_cast<int>(local.size()), n);
    double mean = 0.0;
    for (const double v : local) {
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
      mean += v / n;
    }
    EXPECT_GT(mean, 0.5) << file;
  }
}

// Windows stay inside a chain: a residue's features do not change when a
// residue of another chain beside it changes.
TEST(QualityModel, LocalWindowsStopAtChainBoundaries) {
  const EnergyTables tables = load_parameter_dir(kTables);
  const Scored s = score("1ubq.pdb", tables);
  const int n = s.residues.size();
  std::vector<int> chain(static_cast<std::size_t>(n), 0);
  for (int i = 40; i < n; ++i) chain[static_cast<std::size_t>(i)] = 1;  // residues 41.. another chain
  const auto joined = local_features(s.residues, s.shares, {}, 6, 0.5);
  const auto split = local_features(s.residues, s.shares, chain, 6, 0.5);
  // Every residue's window mean, summed directly over the residues at most
  // 6 away in the same chain: at residue 40 the split window holds only
  // residues 34..40, at residue 41 only 41..47.
  const auto direct = [&](int i, bool by_chain) {
    double sum = 0.0;
    int count = 0;
    for (int j = std::max(1, i - 6); j <= std::min(n, i + 6); ++j) {
      if (by_chain && (j > 40) != (i > 40)) continue;
      sum += s.shares.of(j)[0];
      ++count;
    }
    return sum / count;
  };
  for (int i = 1; i <= n; ++i) {
    EXPECT_NEAR(joined[static_cast<std::size_t>(i - 1)][0], direct(i, false), 1e-12) << i;
    EXPECT_NEAR(split[static_cast<std::size_t>(i - 1)][0], direct(i, true), 1e-12) << i;
  }
  EXPECT_NE(joined[39][0], split[39][0]);
  for (const auto& f : split) EXPECT_EQ(f[n_local_features - 1], 0.5);
}

}  // namespace
}  // namespace cg
