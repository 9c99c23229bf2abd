// cgtool profile and perturb: the windowed per-residue energy, the matching
// of a model's residues to the reference's, the SVG text, and the programs
// as users run them on shared structures.
#include <gtest/gtest.h>

#include <algorithm>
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
  EXPECT_EQ(profile_positions(native, same_numbers), (std::vector<int>{1, 2, 3, -1}));
  // Renumbered from 1 in chain X: nothing matches, so residues go by order.
  ProfileTrack renumbered{"model", {residue("X", "1", 0), residue("X", "2", 0), residue("X", "3", 0),
                                    residue("X", "4", 0), residue("X", "5", 0)}};
  EXPECT_EQ(profile_positions(native, renumbered), (std::vector<int>{0, 1, 2, 3, -1}));
}

TEST(Profile, SvgEscapesTextAndHoldsEveryPart) {
  EXPECT_EQ(xml_escape("a<b & \"c\" 'd'>\x01"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt; ");
  std::vector<ResidueRow> rows;
  for (int i = 1; i <= 30; ++i) {
    ResidueRow r = residue(i <= 20 ? "A" : "B", std::to_string(i), i % 7 - 3.0);
    r.ss = i < 10 ? 'H' : i < 15 ? 'S' : 'L';
    rows.push_back(r);
  }
  const std::string svg = profile_svg({{"native <1>", rows}, {"model & co", rows}}, 5, "");
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 80);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  for (const std::string part : {"native &lt;1&gt;", "model &amp; co", "chain A", "chain B", "window of 5 residues",
                                 "helix (H)", "strand (S)", "loop (L)", "stroke-dasharray"})
    EXPECT_NE(svg.find(part), std::string::npos) << part;
  // One line per structure and chain, and a bar per helix and strand run of each.
  std::size_t polylines = 0;
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) ++polylines;
  EXPECT_EQ(polylines, 4u);
}

test::ProgramRun cgtool(const TempDir& work, const std::string& args) {
  return test::run_in(work, CG_BINARY_DIR "/cgtool", args);
}

std::string structure(const std::string& file) { return "'" + test::shared_dir() + "/structures/" + file + "'"; }
const std::string data = " --data-dir '" + std::string(CG_SOURCE_DIR) + "/energydata'";

TEST(ProfileProgram, NativeAgainstAPerturbedModel) {
  const TempDir work("profile");
  const auto moved = cgtool(work, "perturb " + structure("1ubq.pdb") + " decoy.pdb --sigma 0.8 --first 20 --last 40");
  ASSERT_EQ(moved.status, 0) << moved.err;
  const auto again = cgtool(work, "perturb " + structure("1ubq.pdb") + " again.pdb --sigma 0.8 --first 20 --last 40");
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
    EXPECT_EQ(decoy[i].substr(0, 30), native[i].substr(0, 30));
    EXPECT_EQ(decoy[i].substr(54), native[i].substr(54));
    const int number = std::stoi(native[i].substr(22, 4));
    EXPECT_TRUE(number >= 20 && number <= 40) << native[i];
  }
  EXPECT_GT(changed, 100u);

  const auto run = cgtool(work, "profile " + structure("1ubq.pdb") + " decoy.pdb --svg plot.svg --label native" + data);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = test::split_lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("native\t76\t")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("decoy.pdb\t76\t")) << lines[1];
  const std::string svg = test::read_file(work.file("plot.svg"));
  EXPECT_NE(svg.find(">native</text>"), std::string::npos);
  EXPECT_NE(svg.find(">decoy.pdb</text>"), std::string::npos);
}

TEST(ProfileProgram, BadInputAndUsage) {
  const TempDir work("profile");
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"profile absent.pdb --svg p.svg" + data, 1, "absent.pdb"},
           {"profile " + structure("1crn.pdb") + " --svg no/such/dir/p.svg" + data, 1, "no/such/dir/p.svg"},
           {"profile " + structure("1crn.pdb") + " --svg p.svg --window 4" + data, 2, "odd"},
           {"profile " + structure("1crn.pdb") + " --svg p.svg --window 0" + data, 2, "window"},
           {"profile " + structure("1crn.pdb") + data, 2, "--svg"},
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
