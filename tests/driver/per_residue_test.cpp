// Per-residue energies: every contribution a term adds is handed to the sink
// with the residues it involves, the residues' shares add up to the term
// totals, the totals do not change when shares are taken, and cgscore
// --per-residue writes one row per residue of every scored structure.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ca_trace.hpp"
#include "driver/residue_rows.hpp"
#include "driver/result_writer.hpp"
#include "driver/score_run.hpp"
#include "energy/ca_energy.hpp"
#include "params/loader.hpp"
#include "support/added_terms.hpp"
#include "support/program_run.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;

const EnergyTables& real_tables() {
  static const EnergyTables tables = load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata");
  return tables;
}

std::string structure(const std::string& file) { return test::shared_dir() + "/structures/" + file; }

// Every structure file of the shared set.
std::vector<std::string> shared_structures() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(test::shared_dir() + "/structures")) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".pdb" || ext == ".ent" || ext == ".cif") names.push_back(entry.path().string());
  }
  // The order of directory_iterator is unspecified; sorting makes the row order, and so the
  // structure named as worst, the same on every run.
  std::sort(names.begin(), names.end());
  return names;
}

// The largest deviation, relative to the term's total, between a term's
// total and the sum of its residues' shares over the ok rows of `rows`. A
// total below 1 in magnitude is compared absolutely (a term that sums to
// about zero from contributions of either sign has no scale of its own).
double max_share_deviation(const std::vector<ResultRow>& rows, const std::vector<ResidueRow>& residues,
                           std::string& worst) {
  // One array per structure name: slots 0 to n_terms-1 sum each term's shares and the last slot
  // sums weighted_total, so the overall total is checked by the same loop.
  std::map<std::string, std::array<double, n_terms + 1>> sums;
  for (const ResidueRow& r : residues) {
    // operator[] value-initialises a zeroed array the first time a name is seen, so the rows of
    // one structure need not be adjacent.
    auto& s = sums[r.structure];
    for (std::size_t t = 0; t < n_terms; ++t) s[t] += r.terms[t];
    s[n_terms] += r.weighted_total;
  }
  double worst_deviation = 0.0;
  for (const ResultRow& row : rows) {
    // Only ok rows are compared, because skipped or failed rows hand over no residue rows.
    if (row.status != RowStatus::ok) continue;
    const auto it = sums.find(row.name);
    if (it == sums.end()) {
      worst = row.name + ": no residue rows";
      // An ok row with no residue rows at all returns infinity so the caller's bound fails, with
      // `worst` naming that structure.
      return INFINITY;
    }
    const auto totals = term_values(row.terms);
    for (std::size_t t = 0; t <= n_terms; ++t) {
      const double total = t < n_terms ? totals[t] : row.total;
      // Relative above 1 in magnitude, absolute below: a total of -250 whose shares sum to
      // -250.0000001 deviates by 4e-10, while a total of 0.3 off by 1e-10 deviates by 1e-10.
      const double deviation = std::abs(it->second[t] - total) / std::max(1.0, std::abs(total));
      if (deviation > worst_deviation) {
        worst_deviation = deviation;
        worst = row.name + " " + (t < n_terms ? std::string(term_names[t]) : std::string("total"));
      }
    }
  }
  return worst_deviation;
}

TEST(PerResidue, SharesAddUpToEachTermOnEverySharedStructure) {
  // Runs once with the default reading and once with every model and chain scored apart, so both
  // ways of turning a file into structures are checked.
  for (const bool apart : {false, true}) {
    const ReadChoice choice{.all_models = apart, .each_chain = apart};
    // One scratch is reused across every file, so nothing may carry over from the records of the
    // structure scored before.
    ScoringScratch scratch;
    std::ostringstream err;
    std::vector<ResultRow> rows;
    std::vector<ResidueRow> residues;
    std::size_t ok = 0;
    for (const std::string& name : shared_structures()) {
      // Marks where this file's residue rows begin, so that only the rows appended by this call
      // are counted for its structures.
      const std::size_t before = residues.size();
      for (ResultRow& row : score_file_rows(name, {real_tables(), Weights{}}, choice, scratch, err, &residues)) {
        if (row.status == RowStatus::ok) {
          ++ok;
          // Each ok row must own exactly as many of the newly appended residue rows, matched by
          // structure name, as the residues it reports.
          const auto own = std::count_if(residues.begin() + static_cast<std::ptrdiff_t>(before), residues.end(),
                                         [&](const ResidueRow& r) { return r.structure == row.name; });
          EXPECT_EQ(own, row.residues) << row.name;
        }
        rows.push_back(std::move(row));
      }
    }
    // Guards against an empty or unreadable shared folder, which would otherwise let the sum check
    // pass with nothing compared.
    ASSERT_GT(ok, 40u);
    std::string worst;
    const double deviation = max_share_deviation(rows, residues, worst);
    EXPECT_LE(deviation, 1e-9) << worst;
    // Printed for inspection only; nothing is asserted on this line.
    std::cout << "[ figures  ] models and chains apart " << apart << ": " << ok << " structures, "
              << residues.size() << " residues, largest relative deviation " << deviation << " (" << worst
              << ")\n";
  }
}

// Records every contribution handed over, per term, in the order given.
struct RecordingSink final : ContributionSink {
  // Running sums per term, accumulated in the order the terms call add.
  std::array<double, n_terms> sums{};
  std::array<std::size_t, n_terms> counts{};
  // The longest residue list handed with any single contribution.
  std::size_t most_residues = 0;
  // Turns false once any residue index falls outside 1..n.
  bool residues_in_range = true;
  // The residue count; it must be set before scoring, since the default 0 puts every index out of
  // range.
  int n = 0;
  // Every call counts one contribution for its term, so a term that hands nothing to the sink
  // leaves its count at zero.
  void add(Term term, double energy, std::initializer_list<int> residues) override {
    sums[static_cast<std::size_t>(term)] += energy;
    ++counts[static_cast<std::size_t>(term)];
    most_residues = std::max(most_residues, residues.size());
    for (const int r : residues) residues_in_range = residues_in_range && r >= 1 && r <= n;
  }
};

// Each file is scored twice with separate scratches: once without a sink and once with residue
// rows requested.
TEST(PerResidue, TotalsAreBitForBitThoseWithoutASinkAndEveryCellIsHanded) {
  for (const std::string file : {"1a0q.pdb", "1aki.pdb", "2igd.pdb", "4hhb.pdb"}) {
    ScoringScratch plain, shared;
    std::ostringstream err;
    // With the default ReadChoice the first row is the one compared; at(0) throws if the call
    // returned no rows.
    const ResultRow without = score_file_rows(structure(file), {real_tables(), Weights{}}, ReadChoice{}, plain, err).at(0);
    std::vector<ResidueRow> residues;
    const ResultRow with =
        score_file_rows(structure(file), {real_tables(), Weights{}}, ReadChoice{}, shared, err, &residues).at(0);
    ASSERT_EQ(without.status, RowStatus::ok) << file;
    // Comparing the whole tsv rows checks every printed number, so taking shares must not change
    // any total.
    EXPECT_EQ(tsv_row(with), tsv_row(without)) << file;

    // Summed in the order the terms add them, the contributions give each
    // total exactly; packing sums six sub-totals first, so only nearly.
    RecordingSink sink;
    // Residue indices handed to the sink are expected to be 1-based and no larger than the residue
    // count of the row.
    sink.n = without.residues;
    TermEnergies terms;
    Diagnostics diagnostics;
    // Scores again from the records the first call left in `plain`, this time handing every
    // contribution to the recording sink.
    ca_energy(plain.residues, real_tables(), Weights{}, terms, diagnostics, plain.work, &sink);
    const auto totals = term_values(terms);
    for (std::size_t t = 0; t < n_terms; ++t) {
      // A term that adds energy without passing it to the sink would leave its count at zero here.
      EXPECT_GT(sink.counts[t], 0u) << file << " " << term_names[t];
      if (static_cast<Term>(t) == Term::packing)
        EXPECT_NEAR(sink.sums[t], totals[t], 1e-9 * std::max(1.0, std::abs(totals[t]))) << file;
      else
        EXPECT_EQ(sink.sums[t], totals[t]) << file << " " << term_names[t];
    }
    EXPECT_TRUE(sink.residues_in_range) << file;
    EXPECT_EQ(sink.most_residues, 6u) << file;  // a pair of triplets
  }
}

TEST(PerResidue, RowsNameTheAuthorsResiduesAndSecondaryStructure) {
  ScoringScratch scratch;
  std::ostringstream err;
  std::vector<ResidueRow> residues;
  const auto rows =
      score_file_rows(structure("1a0q.pdb"), {real_tables(), Weights{}}, {.each_chain = true}, scratch, err, &residues);
  ASSERT_GE(rows.size(), 2u);
  // The author numbers and names of the file, with insertion codes.
  std::vector<std::string> file_ids;
  for (const std::string& line : test::split_lines(test::read_file(structure("1a0q.pdb")))) {
    // Only ATOM C-alpha lines with no alternate location or location A are expected, one per
    // residue.
    if (!line.starts_with("ATOM") || line.substr(12, 4) != " CA " || (line[16] != ' ' && line[16] != 'A')) continue;
    // The residue number and insertion code share these five columns; trimming leaves, for
    // example, "52A" for an inserted residue.
    std::string number = line.substr(22, 5);
    number.erase(0, number.find_first_not_of(' '));
    number.erase(number.find_last_not_of(' ') + 1);
    // Chain, number and residue name, in the same form the residue rows are joined into below.
    file_ids.push_back(line.substr(21, 1) + " " + number + " " + line.substr(17, 3));
  }
  std::vector<std::string> got;
  bool insertion = false, helix = false, strand = false;
  for (const ResidueRow& r : residues) {
    got.push_back(r.chain + " " + r.number + " " + r.name);
    // An insertion code shows as a trailing letter of the residue number.
    insertion = insertion || std::isalpha(static_cast<unsigned char>(r.number.back()));
    helix = helix || r.ss == 'H';
    strand = strand || r.ss == 'S';
    // Rows of any chain other than the first result row's chain are taken to belong to the second
    // result row.
    EXPECT_EQ(r.structure, rows[r.chain == rows[0].chain ? 0 : 1].name);
  }
  EXPECT_EQ(got, file_ids);
  // The file must hold at least one insertion code, one helix residue and one strand residue, or
  // the checks above would prove little.
  EXPECT_TRUE(insertion && helix && strand);
}

TEST(PerResidue, TraceRowsAreThoseOfTheFileOfItsCAlphaAtoms) {
  // A file of the C-alpha atoms of 1crn, and the same trace in memory.
  std::string records, sequence;
  std::vector<Vec3> ca;
  for (const std::string& line : test::split_lines(test::read_file(structure("1crn.pdb")))) {
    // Every ATOM C-alpha line is taken here, with no filter on alternate location.
    if (!line.starts_with("ATOM") || line.substr(12, 4) != " CA ") continue;
    records += line + "\n";
    ca.push_back({std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))});
    // residue_type_code counts from 1, hence the minus one to index the letter string; at() throws
    // for a code outside it.
    sequence += std::string("GAVILSTDNEQKRCMFYWHP").at(static_cast<std::size_t>(residue_type_code(line.substr(17, 3))) - 1);
  }
  const test::ScopedTempDir dir("per_residue");
  const std::string path = dir.file("trace.pdb");
  // The C-alpha records are written out so the same trace also goes through the file reader.
  test::write_file(path, records);
  ScoringScratch scratch;
  std::ostringstream err;
  std::vector<ResidueRow> from_file, from_trace;
  score_file_rows(path, {real_tables(), Weights{}}, ReadChoice{}, scratch, err, &from_file);
  // The same coordinates and sequence scored from memory, labelled with the file's path so the
  // structure column of both sets of rows matches.
  score_ca_trace(ca, sequence, path, {real_tables(), Weights{}}, scratch, err, &from_trace);
  ASSERT_EQ(from_file.size(), ca.size());
  ASSERT_EQ(from_trace.size(), ca.size());
  for (std::size_t i = 0; i < ca.size(); ++i)
    EXPECT_EQ(residue_tsv_row(from_trace[i], nullptr), residue_tsv_row(from_file[i], nullptr)) << i;
}

// The built program, run as a child process by the program tests below.
const std::string cgscore = std::string(CG_BINARY_DIR) + "/cgscore";

// Writes a gzip copy of `from` with zlib.
void write_gzip(const std::string& from, const std::string& to) {
  const std::string text = test::read_file(from);
  gzFile gz = gzopen(to.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  // gzwrite returns the number of bytes consumed, so the whole text must go in one call; its size
  // must fit an unsigned.
  ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  gzclose(gz);
}

TEST(PerResidueProgram, SameRowsOnAnyThreadCountAndOutputUnchanged) {
  const test::ScopedTempDir work("per_residue_run");
  write_gzip(structure("1a8o.cif"), work.file("1a8o.cif.gz"));
  // Paths are single-quoted for the shell; the gzip copy is named relative to the work directory,
  // and absent.pdb does not exist, so every run ends with status 1 under --keep-going.
  const std::string names_args = "'" + structure("1d3z.pdb") + "' '" + structure("4hhb.pdb") + "' '" +
                            structure("1l2y.cif") + "' 1a8o.cif.gz absent.pdb";
  const std::string data = " --data-dir '" + std::string(CG_SOURCE_DIR) + "/energydata'";
  // The names of the ok rows of a selection, in order.
  const auto ok_names = [&](const std::string& selection) {
    std::vector<std::string> names;
    const auto run = test::run_in(work, cgscore, names_args + data + selection + " --format tsv");
    for (const std::string& line : test::split_lines(run.out))
      if (line.find("\tok\t") != std::string::npos) names.push_back(line.substr(0, line.find('\t')));
    return names;
  };
  // Three output modes: classic lines, tsv with all models and each chain apart, and --terms with
  // each chain apart.
  for (const std::string mode : {"", " --format tsv --models all --chains each", " --terms --chains each"}) {
    const auto plain = test::run_in(work, cgscore, names_args + data + mode + " --keep-going");
    const auto one = test::run_in(work, cgscore, names_args + data + mode + " --keep-going --per-residue one.tsv");
    const auto two =
        test::run_in(work, cgscore, names_args + data + mode + " --keep-going -j 2 --per-residue two.tsv");
    EXPECT_EQ(one.status, 1) << mode;  // absent.pdb
    // Asking for per-residue rows, on one thread or two, must leave standard output exactly as
    // without them.
    EXPECT_EQ(one.out, plain.out) << mode;
    EXPECT_EQ(two.out, plain.out) << mode;
    const std::string rows = test::read_file(work.file("one.tsv"));
    // Identical files on one and two threads mean rows are written in result order, not in the
    // order structures finish.
    EXPECT_EQ(test::read_file(work.file("two.tsv")), rows) << mode;
    const auto lines = test::split_lines(rows);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], residue_tsv_header(false));
    // The rows of every scored structure, in the order of the result rows.
    std::vector<std::string> structures;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string name = lines[i].substr(0, lines[i].find('\t'));
      // Consecutive rows of one structure collapse to a single entry, so both the set of
      // structures and their order are compared.
      if (structures.empty() || structures.back() != name) structures.push_back(name);
    }
    // The model and chain selection of the mode is passed on while its format is dropped, because
    // ok_names supplies its own tsv format.
    EXPECT_EQ(structures, ok_names(mode.find("--models") != std::string::npos ? " --models all --chains each"
                                   : mode.find("--chains") != std::string::npos ? " --chains each"
                                                                                : ""))
        << mode;
  }
}

TEST(PerResidueProgram, WeightedColumnsAndAnUnwritableFile) {
  const test::ScopedTempDir work("per_residue_run");
  const std::string args = "'" + structure("1crn.pdb") + "' --data-dir '" + std::string(CG_SOURCE_DIR) + "/energydata'";
  const auto run = test::run_in(work, cgscore, args + " --per-residue w.tsv --per-residue-weighted");
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = test::split_lines(test::read_file(work.file("w.tsv")));
  ASSERT_EQ(lines.size(), 47u);  // header and 46 residues
  EXPECT_EQ(lines[0], residue_tsv_header(true));
  // The weighted columns sum, in the order of the total, to weighted_total.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<double> v;
    std::istringstream in(lines[i]);
    std::string field;
    // The first five columns identify the residue and are skipped; every later field is read as a
    // number.
    for (int k = 0; std::getline(in, field, '\t'); ++k)
      if (k >= 5) v.push_back(std::stod(field));
    ASSERT_EQ(v.size(), 2 * n_terms + 2);  // the terms, weighted_total, a w_ column per term, local_quality
    // The terms come first, so the column right after them is weighted_total.
    const double total = v[n_terms];
    // The weighted columns follow weighted_total and are added in the order the total is
    // assembled, so rounding matches as closely as possible.
    const double weighted = test::sum_in_total_order([&](Term t) { return v[n_terms + 1 + term_index(t)]; });
    EXPECT_NEAR(weighted, total, 1e-12 * std::max(1.0, std::abs(total))) << lines[i];
  }

  // A per-residue file that cannot be opened ends the run with status 1, names the path on
  // standard error and prints no result line.
  const auto bad = test::run_in(work, cgscore, args + " --per-residue no/such/dir/rows.tsv");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("no/such/dir/rows.tsv"), std::string::npos) << bad.err;
  EXPECT_TRUE(bad.out.empty());

  // --per-residue-weighted without --per-residue is a usage error, status 2, and the message names
  // the missing option.
  const auto alone = test::run_in(work, cgscore, args + " --per-residue-weighted");
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--per-residue"), std::string::npos) << alone.err;
}

}  // namespace
}  // namespace cg
