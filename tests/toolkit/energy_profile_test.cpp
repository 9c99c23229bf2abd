// cgtool profile and perturb: the windowed per-residue energy, the matching
// of a model's residues to the reference's, the SVG text, and the programs
// as users run them on shared structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driver/residue_rows.hpp"
#include "support/program_run.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"
#include "toolkit/energy_profile.hpp"
#include "toolkit/svg_writer.hpp"

namespace cg {
namespace {

using TempDir = test::ScopedTempDir;

// Builds a row with only chain, number and weighted total set; every other field keeps its
// default.
ResidueRow residue(const std::string& chain, const std::string& number, double weighted) {
  ResidueRow r;
  r.chain = chain;
  r.number = number;
  r.weighted_total = weighted;
  return r;
}

TEST(Profile, WindowMeansStayInsideEachChain) {
  // Chain A: 1 2 3 4 5, chain B: 10 20.
  std::vector<ResidueRow> rows;
  for (int i = 1; i <= 5; ++i) rows.push_back(residue("A", std::to_string(i), i));
  rows.push_back(residue("B", "1", 10));
  rows.push_back(residue("B", "2", 20));
  struct Case {
    int window;
    std::vector<double> expected;
  };
  // Windows shrink at chain ends rather than reach across them. Window 3 at A1 averages A1 and A2:
  // (1 + 2) / 2 = 1.5. Window 5 at A2 averages A1..A4: 10 / 4 = 2.5. Every window on chain B
  // covers just its two residues, giving 15.
  for (const Case& c : std::vector<Case>{{1, {1, 2, 3, 4, 5, 10, 20}},
                                          {3, {1.5, 2, 3, 4, 4.5, 15, 15}},
                                          {5, {2, 2.5, 3, 3.5, 4, 15, 15}}})
    EXPECT_EQ(windowed_energy(rows, c.window), c.expected) << "window " << c.window;
}

TEST(Profile, ModelsMatchByChainAndNumberElseByOrder) {
  ProfileTrack native{"native", {residue("A", "5", 0), residue("A", "6", 0), residue("A", "6A", 0),
                                 residue("B", "1", 0)}};
  ProfileTrack same_numbers{"model", {residue("A", "6", 0), residue("A", "6A", 0), residue("B", "1", 0),
                                      residue("B", "2", 0)}};
  // Each model residue maps to the index of the reference residue with the same chain and number,
  // or to -1. A6 is index 1, the insertion-coded A6A is index 2, B1 is index 3, and B2 has no
  // partner.
  EXPECT_EQ(profile_positions(native, same_numbers), (std::vector<int>{1, 2, 3, -1}));
  // Renumbered from 1 in chain X: nothing matches, so residues go by order.
  ProfileTrack renumbered{"model", {residue("X", "1", 0), residue("X", "2", 0), residue("X", "3", 0),
                                    residue("X", "4", 0), residue("X", "5", 0)}};
  // With no number in common, the model pairs by position: residues 0..3 map to 0..3, and the
  // fifth, past the reference's four residues, gets -1.
  EXPECT_EQ(profile_positions(native, renumbered), (std::vector<int>{0, 1, 2, 3, -1}));
}

std::vector<ResidueRow> two_chains() {
  std::vector<ResidueRow> rows;
  for (int i = 1; i <= 30; ++i) {
    // Chain A holds residues 1..20 and chain B holds 21..30. The energies i % 7 - 3 run from -3 to
    // 3. The letters give helix for 1..9, strand for 10..14 and loop after that, so the SVG has
    // all three kinds to name.
    ResidueRow r = residue(i <= 20 ? "A" : "B", std::to_string(i), i % 7 - 3.0);
    r.ss = i < 10 ? 'H' : i < 15 ? 'S' : 'L';
    rows.push_back(r);
  }
  return rows;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Restarting one character past each hit also counts overlapping occurrences.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The contents of every <text> element, in order.
std::vector<std::string> texts(const std::string& svg) {
  std::vector<std::string> out;
  for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
    // The element's text starts after the '>' that closes its opening tag and runs to the next
    // closing tag.
    const std::size_t begin = svg.find('>', at) + 1;
    out.push_back(svg.substr(begin, svg.find("</text>", begin) - begin));
  }
  return out;
}

TEST(Profile, SvgEscapesTextAndHoldsEveryPart) {
  // Besides the five XML special characters, a control character becomes a blank, as the last
  // expected character shows.
  EXPECT_EQ(xml_escape("a<b & \"c\" 'd'>\x01"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt; ");
  const std::vector<ResidueRow> rows = two_chains();
  // The same rows serve as reference and model, so the model-minus-reference difference is zero
  // everywhere; both labels carry characters that must come out escaped.
  const std::string svg = profile_svg({{"native <1>", rows}, {"model & co", rows}}, 5, "");
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 80);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  for (const std::string part :
       {"Reference: native &lt;1&gt;", "Model: model &amp; co", "chain A", "chain B", "Energy per residue",
        "(window of 5, lower is better)", "Model minus", "Residue number (author numbering of each chain)",
        "helix", "strand", "loop", "stroke-dasharray"})
    EXPECT_NE(svg.find(part), std::string::npos) << part;
  // One line per structure and chain in the energy panel, one per model and
  // chain in the difference panel; no stretch where the model is the reference.
  EXPECT_EQ(count(svg, "<polyline"), 6u);
  // A zero difference is never above the threshold, so no worse stretch gets a label.
  EXPECT_EQ(count(svg, " at residues "), 0u);
  // One structure alone: its profile, no difference panel, no "Reference:".
  const std::string alone = profile_svg({{"native", rows}}, 5, "");
  // One structure on two chains gives two lines.
  EXPECT_EQ(count(alone, "<polyline"), 2u);
  EXPECT_EQ(alone.find("Model minus"), std::string::npos);
  EXPECT_EQ(alone.find("Reference:"), std::string::npos);
  EXPECT_NE(alone.find("Residue number"), std::string::npos);
}

// Labels of any length are written in full (wrapped where too wide), in
// type of at least 14 px; the reference is drawn over the models, thicker.
TEST(Profile, FullLabelsLargeTypeReferenceOnTop) {
  const std::vector<ResidueRow> rows = two_chains();
  const std::string words =
      "decoy of the native with residues 23 to 45 moved by a random offset of 0.7 angstrom in every coordinate, "
      "then rebuilt, rescored and compared once more";
  const std::string one_word(150, 'x');
  // The labels are a short one, a 60-character run, a long sentence and a single 150-character
  // word; wrapping must keep every character of each.
  for (const std::string& label : {std::string("model 1 of 5"), std::string(60, 'm'), words, one_word}) {
    const std::string svg = profile_svg({{"native", rows}, {label, rows}}, 5, "");
    std::string joined, spaced;
    for (const std::string& t : texts(svg)) {
      joined += t;
      spaced += t + " ";
    }
    const bool blanks = label.find(' ') != std::string::npos;
    // A label with blanks may be wrapped at them into several text elements, so the pieces are
    // rejoined with blanks. A label without blanks may be cut anywhere, so its pieces are joined
    // directly.
    EXPECT_NE((blanks ? spaced : joined).find(label), std::string::npos) << label;
    // No label is shortened with an ellipsis. The loop after this line reads the number that
    // follows each font-size=" (11 characters on) and requires it to be 14 or more.
    EXPECT_EQ(svg.find("..."), std::string::npos) << label;
    // Every font size 14 px or more.
    for (std::size_t at = svg.find("font-size=\""); at != std::string::npos; at = svg.find("font-size=\"", at + 1))
      EXPECT_GE(std::stod(svg.substr(at + 11)), 14.0) << label;
  }
  std::vector<ResidueRow> worse = rows;
  // Every model energy is 1 higher, so the model's curve differs from the reference's.
  for (ResidueRow& r : worse) r.weighted_total += 1.0;
  const std::string svg = profile_svg({{"native", rows}, {"model", worse}}, 5, "");
  const std::size_t reference = svg.find("<polyline");
  // Both searches start at the first polyline, so only strokes from the drawing onward count. SVG
  // paints later elements over earlier ones, so the reference colour must appear after the model
  // colour.
  const std::size_t first_reference = svg.find("stroke=\"#000000\"", reference);
  const std::size_t first_model = svg.find("stroke=\"#D55E00\"", reference);
  ASSERT_NE(first_reference, std::string::npos);
  ASSERT_NE(first_model, std::string::npos);
  EXPECT_LT(first_model, first_reference) << "the reference is drawn after the models, over them";
  // The reference line is 3.20 wide and opaque; each model line is 2.20 wide at 0.85 opacity.
  EXPECT_NE(svg.find("stroke=\"#000000\" fill=\"none\" stroke-width=\"3.20\""), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#D55E00\" fill=\"none\" stroke-width=\"2.20\" opacity=\"0.85\""),
            std::string::npos);
}

TEST(Profile, DifferenceFromTheReferenceAtItsResidues) {
  // The model lacks residue A3 and has one the reference has not (A9).
  std::vector<ResidueRow> reference, model;
  for (int i = 1; i <= 5; ++i) reference.push_back(residue("A", std::to_string(i), 1.0));
  for (const int i : {1, 2, 4, 5, 9}) model.push_back(residue("A", std::to_string(i), 1.0 + i));
  // With window 1 the result has one entry per reference residue. A1 gives (1 + 1) - 1 = 1 and A2
  // gives 2. A3 has no model residue and is NaN. A4 gives 4 and A5 gives 5. The model's A9 is
  // dropped.
  const std::vector<double> d = profile_difference({"ref", reference}, {"model", model}, 1);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0], 1.0);
  EXPECT_EQ(d[1], 2.0);
  EXPECT_TRUE(std::isnan(d[2]));
  EXPECT_EQ(d[3], 4.0);
  EXPECT_EQ(d[4], 5.0);
}

TEST(Profile, WorseStretchesOfThreeOrMoreResiduesWithinAChain) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> difference;
    std::string chains;  // one letter per residue
    int min_residues;
    std::vector<std::pair<int, int>> stretches;
    std::vector<double> peaks;
  };
  const Case cases[] = {
      {"one stretch", {0, 3, 3, 3, 0}, "AAAAA", 3, {{1, 3}}, {3}},
      {"too short, then long enough", {3, 3, 0, 3, 3, 3, 3}, "AAAAAAA", 3, {{3, 6}}, {3}},
      {"at the threshold is not above it", {2, 2, 2, 2}, "AAAA", 3, {}, {}},
      {"a chain end splits", {3, 3, 3, 3, 3, 3}, "AAABBB", 3, {{0, 2}, {3, 5}}, {3, 3}},
      {"split into pieces too short", {3, 3, 3, 3}, "AABB", 3, {}, {}},
      {"a missing residue splits", {3, 3, nan, 3, 5, 3}, "AAAAAA", 3, {{3, 5}}, {5}},
      {"better is not worse", {-9, -9, -9}, "AAA", 3, {}, {}},
      {"the peak", {2.5, 7, 3}, "AAA", 3, {{0, 2}}, {7}},
      {"single residues when asked", {3, 0, 3}, "AAA", 1, {{0, 0}, {2, 2}}, {3, 3}},
  };
  for (const Case& c : cases) {
    std::vector<ResidueRow> reference;
    for (std::size_t i = 0; i < c.chains.size(); ++i)
      reference.push_back(residue(std::string(1, c.chains[i]), std::to_string(i + 1), 0));
    // With threshold 2.0, a stretch is a run of consecutive differences strictly above 2 within
    // one chain, broken by any NaN and at least min_residues long. It is reported as its first and
    // last 0-based index with its largest difference. In the missing-residue case, the run 0..1 is
    // too short, so only 3..5 survives, with peak 5.
    const std::vector<WorseStretch> got = worse_stretches(c.difference, reference, 2.0, c.min_residues);
    ASSERT_EQ(got.size(), c.stretches.size()) << c.what;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].first, c.stretches[k].first) << c.what;
      EXPECT_EQ(got[k].last, c.stretches[k].second) << c.what;
      EXPECT_EQ(got[k].peak, c.peaks[k]) << c.what;
    }
  }
}

// Runs the built cgtool with its working directory in work and returns its status and output
// streams.
test::ProgramRun cgtool(const TempDir& work, const std::string& args) {
  return test::run_in(work, CG_BINARY_DIR "/cgtool", args);
}

// Single-quoted so the path reaches the shell as one word.
std::string structure(const std::string& file) { return "'" + test::shared_dir() + "/structures/" + file + "'"; }
// Points profile at the energy data in the source tree; the bad-input test swaps it for an empty
// directory.
const std::string data = " --data-dir '" + std::string(CG_SOURCE_DIR) + "/energydata'";

TEST(ProfileProgram, NativeAgainstAPerturbedModel) {
  const TempDir work("profile");
  const auto moved = cgtool(work, "perturb " + structure("1ubq.pdb") + " decoy.pdb --sigma 0.8 --first 20 --last 40");
  ASSERT_EQ(moved.status, 0) << moved.err;
  const auto again = cgtool(work, "perturb " + structure("1ubq.pdb") + " again.pdb --sigma 0.8 --first 20 --last 40");
  // Two runs with the same arguments give byte-identical files, so the perturbation is
  // reproducible without a seed argument.
  EXPECT_EQ(test::read_file(work.file("again.pdb")), test::read_file(work.file("decoy.pdb")));  // same seed
  // Only coordinates of residues 20..40 changed; every other column stays.
  const auto native = test::split_lines(test::read_file(test::shared_dir() + "/structures/1ubq.pdb"));
  const auto decoy = test::split_lines(test::read_file(work.file("decoy.pdb")));
  ASSERT_EQ(decoy.size(), native.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < native.size(); ++i) {
    if (native[i] == decoy[i]) continue;
    ++changed;
    ASSERT_TRUE(native[i].starts_with("ATOM")) << native[i];
    // Columns 0..29 (record, names, residue number) and everything from column 54 on must stay;
    // only the x, y and z fields between them may differ.
    EXPECT_EQ(decoy[i].substr(0, 30), native[i].substr(0, 30));
    EXPECT_EQ(decoy[i].substr(54), native[i].substr(54));
    // Columns 22..25 hold the residue number of a PDB ATOM line.
    const int number = std::stoi(native[i].substr(22, 4));
    EXPECT_TRUE(number >= 20 && number <= 40) << native[i];
  }
  // More than 100 changed lines shows that the perturbation really moved the atoms of residues
  // 20..40.
  EXPECT_GT(changed, 100u);

  const auto run = cgtool(work, "profile " + structure("1ubq.pdb") + " decoy.pdb --svg plot.svg --label native" + data);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = test::split_lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  // Output is one tab-separated line per structure, starting with its label and its 76 residues.
  // --label names only the reference; the model keeps its file name.
  EXPECT_TRUE(lines[0].starts_with("native\t76\t")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("decoy.pdb\t76\t")) << lines[1];
  const std::string svg = test::read_file(work.file("plot.svg"));
  EXPECT_NE(svg.find(">Reference: native</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Model: decoy.pdb</text>"), std::string::npos);
}

// The residue ranges of the stretches the plot shades ("at residues 20–50").
std::vector<std::pair<int, int>> shaded(const std::string& svg) {
  std::vector<std::pair<int, int>> out;
  const std::string key = "at residues ";
  for (std::size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    const std::size_t from = at + key.size();
    // The en dash takes three bytes in UTF-8, so the end number starts three bytes past it.
    const std::size_t dash = svg.find("\u2013", from);
    const std::pair<int, int> range{std::stoi(svg.substr(from, dash - from)), std::stoi(svg.substr(dash + 3))};
    if (out.empty() || out.back() != range) out.push_back(range);  // each band is drawn in both panels
  }
  return out;
}

// The shading falls where the perturbed model is worse: over the moved
// residues, and nowhere for the native against itself or with a threshold
// no difference reaches.
TEST(ProfileProgram, ShadesWhereThePerturbedModelIsWorse) {
  const TempDir work("profile");
  ASSERT_EQ(cgtool(work, "perturb " + structure("1ubq.pdb") + " moved.pdb --sigma 0.8 --first 30 --last 40").status, 0);
  // An exact copy of the native, whose difference from the reference is zero at every residue.
  ASSERT_EQ(std::system(("cp " + structure("1ubq.pdb") + " '" + work.file("same.pdb") + "'").c_str()), 0);
  struct Case {
    const char* model;
    const char* options;
    bool shaded_over_the_moved_residues;
  };
  // No difference reaches a threshold of 1000, and the identical copy stays at zero, which is not
  // above even 0.001.
  for (const Case& c : {Case{"moved.pdb", "", true}, Case{"moved.pdb", " --worse-by 1000", false},
                        Case{"same.pdb", "", false}, Case{"same.pdb", " --worse-by 0.001", false}}) {
    const auto run = cgtool(work, "profile " + structure("1ubq.pdb") + " " + c.model + " --svg plot.svg" + c.options + data);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::pair<int, int>> stretches = shaded(test::read_file(work.file("plot.svg")));
    const bool over_moved = std::any_of(stretches.begin(), stretches.end(),
                                        [](const auto& s) { return s.first <= 40 && s.second >= 30; });
    EXPECT_EQ(over_moved, c.shaded_over_the_moved_residues) << c.model << c.options;
    if (!c.shaded_over_the_moved_residues) {
      EXPECT_TRUE(stretches.empty()) << c.model << c.options;
    }
    // Every shaded band must meet the minimum stretch length.
    for (const auto& s : stretches) EXPECT_GE(s.second - s.first + 1, worse_min_residues) << c.model;
  }
}

TEST(ProfileProgram, BadInputAndUsage) {
  const TempDir work("profile");
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  // Status 1 covers files that cannot be read or written and residues absent from the structure.
  // Status 2 covers bad options: an even or zero window, no --svg, or a zero threshold. Status 3
  // covers a data directory that cannot be loaded. In each case the error text must name the
  // offending argument.
  for (const Case& c : std::vector<Case>{
           {"profile absent.pdb --svg p.svg" + data, 1, "absent.pdb"},
           {"profile " + structure("1crn.pdb") + " --svg no/such/dir/p.svg" + data, 1, "no/such/dir/p.svg"},
           {"profile " + structure("1crn.pdb") + " --svg p.svg --window 4" + data, 2, "odd"},
           {"profile " + structure("1crn.pdb") + " --svg p.svg --window 0" + data, 2, "window"},
           {"profile " + structure("1crn.pdb") + data, 2, "--svg"},
           {"profile " + structure("1crn.pdb") + " --svg p.svg --worse-by 0" + data, 2, "--worse-by"},
           {"profile " + structure("1crn.pdb") + " --svg p.svg --data-dir empty", 3, "empty"},
           {"perturb " + structure("1crn.pdb") + " out.pdb --first 47", 1, "no residue 47"},
           {"perturb absent.pdb out.pdb", 1, "absent.pdb"},
       }) {
    const auto run = cgtool(work, c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
  }
}

}  // namespace
}  // namespace cg
