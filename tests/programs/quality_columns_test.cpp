// The quality estimates as users meet them: the quality and native_z
// columns of cgscore's tsv and jsonl rows, local_quality in --per-residue,
// cgtool zplot, and what happens without a quality model or with a bad one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "energy/terms.hpp"
#include "support/added_terms.hpp"
#include "support/program_run.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

using test::ProgramRun;
using TempDir = test::ScopedTempDir;

// The columns of a tsv row: name, model, chain, residues, status, total, a
// column per term, reason, quality, native_z.
constexpr std::size_t kReason = 6 + n_terms;
constexpr std::size_t kQuality = kReason + 1;
constexpr std::size_t kNativeZ = kReason + 2;
constexpr std::size_t kTsvColumns = kReason + 3;

const std::string kStructures = std::string(CG_SHARED_DIR) + "/structures/";
const std::string kTables = std::string(CG_SOURCE_DIR) + "/energydata";

ProgramRun cgscore(const TempDir& work, const std::string& args) {
  return test::run_in(work, CG_BINARY_DIR "/cgscore", args);
}
ProgramRun cgtool(const TempDir& work, const std::string& args) {
  return test::run_in(work, CG_BINARY_DIR "/cgtool", args);
}

std::vector<std::string> fields(const std::string& line, char sep = '\t') {
  std::vector<std::string> out;
  std::string f;
  std::istringstream in(line);
  while (std::getline(in, f, sep)) out.push_back(f);
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A copy of the shipped tables without the quality model, or with `model`
// as its text.
std::string tables_copy(const TempDir& work, const std::string& name, const std::string* model) {
  const std::string dir = work.file(name);
  std::filesystem::copy(kTables, dir, std::filesystem::copy_options::recursive);
  std::filesystem::remove(dir + "/quality_model.tsv");
  if (model) test::write_file(dir + "/quality_model.tsv", *model);
  return dir;
}

const std::vector<std::string> kNatives = {"1crn.pdb", "1ubq.pdb", "2igd.pdb", "1aki.pdb", "3ptb.pdb", "1a8o.cif"};

std::string native_args() {
  std::string args;
  for (const std::string& f : kNatives) args += " '" + kStructures + f + "'";
  return args;
}

// The new columns come last; the columns before are those of the rows
// without a quality model, field for field.
TEST(QualityColumns, TsvAppendsQualityAndNativeZAfterTheOldColumns) {
  TempDir work;
  const std::string bare = tables_copy(work, "bare", nullptr);
  const ProgramRun with = cgscore(work, "--format tsv -q --data-dir '" + kTables + "'" + native_args());
  const ProgramRun without = cgscore(work, "--format tsv -q --data-dir '" + bare + "'" + native_args());
  ASSERT_EQ(with.status, 0) << with.err;
  ASSERT_EQ(without.status, 0) << without.err;
  // Without the model the messages are the same; asked to require it, the
  // run stops before any row, naming the file.
  EXPECT_EQ(with.err, without.err);
  const ProgramRun required = cgscore(work, "--format tsv -q --require-quality --data-dir '" + bare + "'" + native_args());
  EXPECT_EQ(required.status, 3);
  EXPECT_EQ(required.out, "");
  EXPECT_NE(required.err.find("bare/quality_model.tsv: no quality model beside these tables"), std::string::npos)
      << required.err;
  const ProgramRun present = cgscore(work, "--format tsv -q --require-quality --data-dir '" + kTables + "'" + native_args());
  EXPECT_EQ(present.out, with.out);
  const auto a = lines(with.out), b = lines(without.out);
  ASSERT_EQ(a.size(), kNatives.size() + 1);
  ASSERT_EQ(b.size(), a.size());
  EXPECT_EQ(a[0],
            "name\tmodel\tchain\tresidues\tstatus\ttotal\tpairwise\tsas\thbond\tshort_range\tthree_body\tpacking\t"
            "triplet" + test::added_term_columns() + "\treason\tquality\tnative_z");
  EXPECT_EQ(a[0], b[0]);
  for (std::size_t r = 1; r < a.size(); ++r) {
    const auto fa = fields(a[r]), fb = fields(b[r]);
    ASSERT_EQ(fa.size(), kTsvColumns) << a[r];
    ASSERT_EQ(fb.size(), kTsvColumns) << b[r];
    for (std::size_t k = 0; k < kQuality; ++k) EXPECT_EQ(fa[k], fb[k]) << a[r];
    EXPECT_EQ(fb[kQuality], "");
    EXPECT_EQ(fb[kNativeZ], "");
    const double q = std::stod(fa[kQuality]), z = std::stod(fa[kNativeZ]);
    EXPECT_GE(q, 0.6) << a[r];  // natives
    EXPECT_LE(q, 1.0) << a[r];
    EXPECT_LT(std::abs(z), 4.0) << a[r];  // within the natives' band
  }
}

// jsonl carries the same numbers as tsv, under the same names; rows that
// are not ok carry null.
TEST(QualityColumns, JsonlCarriesTheSameNumbersAndNullForRowsNotOk) {
  TempDir work;
  test::write_file(work.file("two.pdb"),
                   "ATOM      1  CA  ALA A   1       0.000   0.000   0.000  1.00  0.00           C\n"
                   "ATOM      2  CA  ALA A   2       3.800   0.000   0.000  1.00  0.00           C\n");
  const std::string args = " -q --data-dir '" + kTables + "'" + native_args() + " two.pdb";
  const ProgramRun tsv = cgscore(work, "--format tsv" + args);
  const ProgramRun jsonl = cgscore(work, "--format jsonl" + args);
  const auto t = lines(tsv.out), j = lines(jsonl.out);
  ASSERT_EQ(t.size(), kNatives.size() + 2);
  ASSERT_EQ(j.size(), kNatives.size() + 1);
  for (std::size_t r = 0; r < kNatives.size(); ++r) {
    const auto f = fields(t[r + 1]);
    EXPECT_NE(j[r].find(",\"reason\":\"\",\"quality\":" + f[kQuality] + ",\"native_z\":" + f[kNativeZ] + "}"),
              std::string::npos)
        << j[r];
  }
  EXPECT_NE(j.back().find("\"status\":\"too_small\""), std::string::npos) << j.back();
  EXPECT_NE(j.back().find(",\"quality\":null,\"native_z\":null}"), std::string::npos) << j.back();
  const auto last = fields(t.back());
  ASSERT_EQ(last.size(), kTsvColumns);
  EXPECT_EQ(last[kQuality], "");
  EXPECT_EQ(last[kNativeZ], "");
}

// The classic and --terms output do not read the quality model at all: a
// bad one changes nothing there, and stops tsv with the tables' status.
TEST(QualityColumns, BadModelStopsTsvButNotClassic) {
  TempDir work;
  const std::string bad_text = "global\tintercept\tnot-a-number\n";
  const std::string bad = tables_copy(work, "bad", &bad_text);
  const std::string file = " '" + kStructures + "1crn.pdb'";
  const ProgramRun good_classic = cgscore(work, "--data-dir '" + kTables + "'" + file);
  const ProgramRun classic = cgscore(work, "--data-dir '" + bad + "'" + file);
  EXPECT_EQ(classic.status, 0) << classic.err;
  EXPECT_EQ(classic.out, good_classic.out);
  const ProgramRun terms = cgscore(work, "--terms --data-dir '" + bad + "'" + file);
  EXPECT_EQ(terms.status, 0) << terms.err;
  const ProgramRun tsv = cgscore(work, "--format tsv --data-dir '" + bad + "'" + file);
  EXPECT_EQ(tsv.status, 3);
  EXPECT_EQ(tsv.out, "");
  EXPECT_NE(tsv.err.find("bad/quality_model.tsv: line 1: \"not-a-number\" is not a finite number"), std::string::npos)
      << tsv.err;
}

// local_quality is the last per-residue column, after the weighted shares
// when they are asked for; the columns before are unchanged.
TEST(QualityColumns, PerResidueAppendsLocalQualityLast) {
  TempDir work;
  const std::string bare = tables_copy(work, "bare", nullptr);
  const std::string file = " '" + kStructures + "1ubq.pdb'";
  for (const std::string weighted : {"", " --per-residue-weighted"}) {
    cgscore(work, "-q --format tsv --per-residue with.tsv" + weighted + " --data-dir '" + kTables + "'" + file);
    cgscore(work, "-q --format tsv --per-residue without.tsv" + weighted + " --data-dir '" + bare + "'" + file);
    const auto a = lines(test::read_file(work.file("with.tsv"))), b = lines(test::read_file(work.file("without.tsv")));
    ASSERT_EQ(a.size(), 77u);
    ASSERT_EQ(b.size(), a.size());
    const auto header = fields(a[0]);
    EXPECT_EQ(header.back(), "local_quality");
    // structure, chain, resnum, resname, ss, the terms, weighted_total, (the
    // w_ columns,) local_quality
    EXPECT_EQ(header.size(), 7 + (weighted.empty() ? 1 : 2) * n_terms);
    double mean = 0.0;
    for (std::size_t r = 1; r < a.size(); ++r) {
      const auto fa = fields(a[r]), fb = fields(b[r]);
      ASSERT_EQ(fa.size(), header.size());
      ASSERT_EQ(fb.size(), header.size());
      for (std::size_t k = 0; k + 1 < fa.size(); ++k) EXPECT_EQ(fa[k], fb[k]);
      EXPECT_EQ(fb.back(), "");
      const double v = std::stod(fa.back());
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
      mean += v / 76.0;
    }
    EXPECT_GT(mean, 0.5);  // a native
  }
}

// A decoy made by moving a stretch of ubiquitin scores a lower quality and
// a higher native_z than the native, and its moved residues a lower
// local quality than the rest.
TEST(QualityColumns, PerturbedStretchLowersQualityWhereItWasMoved) {
  TempDir work;
  ASSERT_EQ(cgtool(work, "perturb '" + kStructures + "1ubq.pdb' decoy.pdb --sigma 2.0 --first 23 --last 45").status, 0);
  const ProgramRun r = cgscore(work, "-q --format tsv --per-residue res.tsv --data-dir '" + kTables + "' '" +
                                         kStructures + "1ubq.pdb' decoy.pdb");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = lines(r.out);
  ASSERT_EQ(rows.size(), 3u);
  const auto native = fields(rows[1]), decoy = fields(rows[2]);
  EXPECT_LT(std::stod(decoy[kQuality]), std::stod(native[kQuality]));
  EXPECT_GT(std::stod(decoy[kNativeZ]), std::stod(native[kNativeZ]));
  double moved = 0.0, kept = 0.0;
  int n_moved = 0, n_kept = 0;
  for (const std::string& line : lines(test::read_file(work.file("res.tsv")))) {
    const auto f = fields(line);
    if (f[0] != "decoy.pdb") continue;
    const int number = std::stoi(f[2]);
    (number >= 23 && number <= 45 ? moved : kept) += std::stod(f.back());
    (number >= 23 && number <= 45 ? n_moved : n_kept) += 1;
  }
  ASSERT_EQ(n_moved, 23);
  EXPECT_LT(moved / n_moved, kept / n_kept);
}

TEST(ZPlot, WritesAnSvgWithTheBandAndOnePointPerFile) {
  TempDir work;
  const ProgramRun r = cgtool(work, "zplot '" + kStructures + "1crn.pdb' '" + kStructures +
                                        "3ptb.pdb' --svg z.svg --label crambin --data-dir '" + kTables + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].rfind("crambin\t46\t", 0), 0u) << out[0];
  EXPECT_EQ(out[1].rfind("3ptb.pdb\t", 0), 0u) << out[1];
  const std::string svg = test::read_file(work.file("z.svg"));
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (auto p = svg.find(what); p != std::string::npos; p = svg.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<polygon "), 2u);  // the one- and two-SD bands
  EXPECT_EQ(count("<circle "), 4u);   // a point per file, and its legend mark
  EXPECT_EQ(count("<svg"), count("</svg>"));
  EXPECT_EQ(count("<title>"), count("</title>"));
  EXPECT_EQ(count("<text"), count("</text>"));
  EXPECT_NE(svg.find("crambin: 46 residues, total "), std::string::npos);
  EXPECT_NE(svg.find("Length (residues)"), std::string::npos);
  // The same run writes the same figure.
  ASSERT_EQ(cgtool(work, "zplot '" + kStructures + "1crn.pdb' '" + kStructures +
                             "3ptb.pdb' --svg z2.svg --label crambin --data-dir '" + kTables + "'")
                .status,
            0);
  EXPECT_EQ(test::read_file(work.file("z2.svg")), svg);
}

struct ZPlotFailure {
  const char* what;
  std::string args;  // after "zplot"; {bare} is a table copy without the model
  int status;
  std::string message;
};

TEST(ZPlot, FailsWithAClearMessageAndStatus) {
  TempDir work;
  const std::string bare = tables_copy(work, "bare", nullptr);
  const std::string crambin = "'" + kStructures + "1crn.pdb'";
  const std::vector<ZPlotFailure> cases = {
      {"no quality model", crambin + " --svg z.svg --data-dir '" + bare + "'", 3, "bare/quality_model.tsv"},
      {"missing file", "nothere.pdb --svg z.svg --data-dir '" + kTables + "'", 1, "nothere.pdb"},
      {"unwritable plot", crambin + " --svg no/such/dir/z.svg --data-dir '" + kTables + "'", 1,
       "no/such/dir/z.svg: cannot be created"},
      {"no --svg", crambin + " --data-dir '" + kTables + "'", 2, "--svg is required"},
      {"no file", "--svg z.svg --data-dir '" + kTables + "'", 2, "FILE is required"},
  };
  for (const ZPlotFailure& c : cases) {
    const ProgramRun r = cgtool(work, "zplot " + c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(work.file("z.svg"))) << c.what;
  }
}

}  // namespace
}  // namespace cg
