// Tests of the rotamer library converter: line reading, bins, the selection of
// rotamers per bin, the binary records, and the rotprep program run in a
// fresh working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "rotamer/rotamer_library.hpp"

namespace cg {

// Readable failure messages for whole records.
void PrintTo(const RotamerRecord& r, std::ostream* os) {
  *os << "{" << std::string(r.res_name.data(), 3) << " phi " << r.phi << " psi " << r.psi << " p "
      << r.probability << " chi";
  // Each of the four chi values, deviations and indices is printed, so a failed record comparison
  // shows which angle, deviation or index differs.
  for (double v : r.chi) *os << " " << v;
  *os << " dev";
  for (double v : r.dev_chi) *os << " " << v;
  *os << " ind";
  for (int v : r.chi_ind) *os << " " << v;
  *os << "}";
}

namespace {

namespace fs = std::filesystem;

// The cut of the distributed library under the shared directory; the tests read its first line and
// expect it to hold exactly 4092 lines.
const std::string cut_library = std::string(CG_SHARED_DIR) + "/rotlib/bbdep02.May.cut.lib";

// A library line as the distributed library writes it (count 0, chi and
// deviations 0.0 unless given).
std::string library_line(const char* name, int phi, int psi, double p,
                         std::array<int, 4> ind = {1, 0, 0, 0}, std::array<double, 4> chi = {},
                         std::array<double, 4> dev = {}) {
  // The format gives a line of exactly 107 columns: name 1-3, phi 5-9, psi 10-14, count 15-20, r1
  // 24-25, r2-r4 at 26-27, 28-29 and 30-31, probability 32-41, chi1-chi4 in 8-column fields from
  // 42 to 73, the first deviation in columns 74-83 and the other three in 8-column fields up to
  // 107.
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "%-3s %5d %4d %5d %4d %1d %1d %1d  %8.6f%8.1f%8.1f%8.1f%8.1f%10.1f%8.1f%8.1f%8.1f",
                name, phi, psi, 0, ind[0], ind[1], ind[2], ind[3], p, chi[0], chi[1], chi[2],
                chi[3], dev[0], dev[1], dev[2], dev[3]);
  // The string is taken up to the terminating null written by snprintf.
  return buf;
}

// The line with its probability columns 32-41 replaced by `text`.
std::string probability_field(std::string line, const std::string& text) {
  // Index 31 is column 32, and the text is right-aligned in the 10-column field, so `text` must be
  // at most 10 characters long.
  return line.replace(31, 10, std::string(10 - text.size(), ' ') + text);
}

// Every line, the last included, gets its newline; a case that needs a final line without one
// builds its text by hand.
std::string lines(std::initializer_list<std::string> ls) {
  std::string text;
  for (const auto& l : ls) text += l + "\n";
  return text;
}

// Reads the whole file in binary mode, so NUL bytes and carriage returns come back unchanged.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the file or truncates an existing one, then writes the bytes as given.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The residue name is three characters read straight from the array, so a two-letter name keeps
// its padding blank, as in "SE ".
std::string name_of(const RotamerRecord& r) { return std::string(r.res_name.data(), 3); }

// The fields follow the record's aggregate order: name, phi, psi, probability, chi, deviations,
// indices; `name` must have at least three characters.
RotamerRecord rotamer(const char* name, int phi, int psi, double p, std::array<double, 4> chi,
                      std::array<double, 4> dev, std::array<std::int32_t, 4> ind) {
  return {{name[0], name[1], name[2]}, phi, psi, p, chi, dev, ind};
}

// A line that must read; an unreadable one fails the test.
RotamerRecord read_line(std::string_view line) {
  // Default-constructed record; when the read fails, the test is marked failed but goes on with
  // whatever the record then holds.
  RotamerRecord r;
  std::string bad;
  EXPECT_TRUE(read_rotamer_line(line, r, bad)) << bad << " in: " << line;
  return r;
}

// --- Reading a line -------------------------------------------------------

TEST(RotamerLine, ReadsTheColumnsOfARealLine) {
  // The first line of the real cut, so the columns are checked against the distributed layout and
  // not only against library_line.
  std::ifstream in(cut_library);
  std::string first;
  ASSERT_TRUE(std::getline(in, first));
  // ARG  -180 -180     6    1 1 1 1  0.002977    55.4    79.7    62.4    82.3      19.8 ...
  EXPECT_EQ(read_line(first), rotamer("ARG", -180, -180, 0.002977, {55.4, 79.7, 62.4, 82.3},
                                      {19.8, 16.1, 15.0, 11.9}, {1, 1, 1, 1}));
}

// A line written column by column: fields without a decimal point take their
// implied decimals, skipped columns are not read, a short line is blank-padded.
TEST(RotamerLine, ImpliedDecimalsSkippedColumnsAndShortLines) {
  // A blank line of the full 107 columns; `put` then overwrites single fields at their 1-based
  // starting columns.
  std::string line(107, ' ');
  auto put = [&](int first, const std::string& text) {
    line.replace(first - 1, text.size(), text);
  };
  put(1, "LYS");
  put(4, "X");  // skipped column
  put(5, "  -60");
  put(10, "  -40");
  put(15, "garbage!!");  // skipped columns 15-23
  // Columns 24-25 hold r1 = 12; r2 to r4 follow in the two-column fields 26-27, 28-29 and 30-31.
  put(24, "12");
  put(26, " 3");
  put(28, " 2");
  put(30, " 1");
  put(32, "    500000");  // 0.5 with six implied decimals
  put(42, "    -555");    // -55.5 with one implied decimal
  put(50, "  1 8 0.");    // blanks inside a field are ignored
  put(74, "zz");          // skipped columns 74-75
  // Columns 76-83 form the first deviation: "123" has no decimal point, so one implied decimal
  // gives 12.3.
  put(76, "     123");
  put(100, "      7.");
  EXPECT_EQ(read_line(line), rotamer("LYS", -60, -40, 0.5, {-55.5, 180.0, 0.0, 0.0},
                                     {12.3, 0.0, 0.0, 7.0}, {12, 3, 2, 1}));
  // Everything after column 2 reads blank.
  EXPECT_EQ(read_line("SE"), rotamer("SE ", 0, 0, 0.0, {}, {}, {}));
}

// Each case overwrites one field of a valid line, and the reader must reject the line and name
// that field with its columns: a decimal point in the integer psi, a bare sign pair in r4, two
// points in the probability, and nan or an overflowing 1e999 in a real field.
TEST(RotamerLine, UnreadableFieldsNameTheirColumns) {
  const std::string good = library_line("ARG", -60, -40, 0.25);
  struct Case {
    int first;
    const char* text;
    const char* columns;
  };
  const Case cases[] = {
      {5, "  abc", "phi (columns 5-9)"},
      {10, " 1.5 ", "psi (columns 10-14)"},
      {24, " x", "r1 (columns 24-25)"},
      {30, "-+", "r4 (columns 30-31)"},
      {32, "  0.2.500", "probability (columns 32-41)"},
      {66, "    nan ", "chi4 (columns 66-73)"},
      {100, "  1e999 ", "chi4 deviation (columns 100-107)"},
  };
  for (const auto& c : cases) {
    std::string line = good;
    // Only as many characters as the case text holds are replaced, so the neighbouring fields keep
    // their valid values.
    line.replace(c.first - 1, std::string(c.text).size(), c.text);
    RotamerRecord r;
    std::string bad;
    EXPECT_FALSE(read_rotamer_line(line, r, bad)) << line;
    EXPECT_EQ(bad, c.columns) << line;
  }
}

// --- Bins ------------------------------------------------------------------

TEST(RotamerBin, TenDegreeStepsTruncatedTowardsZero) {
  struct Case {
    int phi, psi, bin;
  };
  // The expected bins follow bin = ((phi + 180) / 10) * 37 + (psi + 180) / 10 + 1 with integer
  // division. For example, phi -60 and psi -40 give 12 * 37 + 14 + 1 = 459, phi 180 and psi 180
  // give 36 * 37 + 36 + 1 = 1369, and phi -190 gives -1 * 37 + 36 + 1 = 0.
  const Case cases[] = {
      {-180, -180, 1},
      {-171, -180, 1},
      {-180, -171, 1},
      {-170, -180, 38},
      {-180, 180, 37},
      {180, -180, 1333},
      {180, 180, 1369},
      {0, 0, 685},
      {-60, -40, 12 * 37 + 14 + 1},
      {179, 179, 35 * 37 + 35 + 1},
      {-190, 180, 0},
  };
  // Each pair is printed with its failure, so a wrong bin shows which angles produced it.
  for (const auto& c : cases) EXPECT_EQ(rotamer_bin(c.phi, c.psi), c.bin) << c.phi << " " << c.psi;
}

// --- Selecting rotamers per bin ---------------------------------------------

struct Kept {
  const char* name;
  int phi, psi;
  double p;
};

struct SelectionCase {
  const char* what;
  std::string library;
  std::vector<Kept> kept;
};

TEST(RotamerSelection, GroupsCutOffsAndNames) {
  // Every probability is 0.01, never below 0.005, so although the running sum passes 0.995 no line
  // ever cuts the group.
  std::string many;  // 100 rotamers in one bin, none below 0.005
  std::vector<Kept> many_kept;
  for (int i = 0; i < 100; ++i) {
    many += library_line("LYS", 60, 60, 0.01) + "\n";
    many_kept.push_back({"LYS", 60, 60, 0.01});
  }
  // In every case, consecutive lines of one bin form a group. A group ends at a change of bin or
  // at the end of the text and is then written whole. It is cut sooner when a line below 0.005
  // arrives while the running sum, that line included, is above 0.995: the cutting line is kept
  // and the rest of the bin is dropped. ILE traced: the sum is 0.996 after two lines, then 0.003
  // brings it to 0.999 and cuts, so 0.001 is dropped. A cut group takes name, phi and psi from its
  // cutting line, as the GLN case shows.
  const SelectionCase cases[] = {
      {"empty library", "", {}},
      {"full group written at the change of bin, however large its sum",
       lines({library_line("LEU", -60, -40, 0.5), library_line("LEU", -60, -40, 0.3),
              library_line("LEU", -60, -40, 0.2), library_line("LEU", -60, -40, 0.1),
              library_line("LEU", -60, -30, 1.0)}),
       {{"LEU", -60, -40, 0.5},
        {"LEU", -60, -40, 0.3},
        {"LEU", -60, -40, 0.2},
        {"LEU", -60, -40, 0.1},
        {"LEU", -60, -30, 1.0}}},
      {"0.9/0.096/0.003/0.001: three kept, the fourth dropped",
       lines({library_line("ILE", -60, -40, 0.9), library_line("ILE", -60, -40, 0.096),
              library_line("ILE", -60, -40, 0.003), library_line("ILE", -60, -40, 0.001),
              library_line("ILE", -60, -30, 1.0)}),
       {{"ILE", -60, -40, 0.9},
        {"ILE", -60, -40, 0.096},
        {"ILE", -60, -40, 0.003},
        {"ILE", -60, -30, 1.0}}},
      {"last group written without meeting the cut-off",
       lines({library_line("SER", 60, 60, 0.5), library_line("SER", 60, 60, 0.004)}),
       {{"SER", 60, 60, 0.5}, {"SER", 60, 60, 0.004}}},
      {"a last line without its newline counts",
       library_line("SER", 60, 60, 0.5) + "\n" + library_line("SER", 60, 60, 0.4),
       {{"SER", 60, 60, 0.5}, {"SER", 60, 60, 0.4}}},
      {"phi -180 and -171 share a bin, phi 180 has its own",
       lines({library_line("VAL", -180, 60, 0.6), library_line("VAL", -171, 60, 0.4),
              library_line("VAL", 180, 60, 1.0)}),
       {{"VAL", -180, 60, 0.6}, {"VAL", -180, 60, 0.4}, {"VAL", 180, 60, 1.0}}},
      {"two residue types in one bin, written at the change: the opening name",
       lines({library_line("ARG", -60, -40, 0.6), library_line("LYS", -60, -40, 0.4),
              library_line("SER", 60, 60, 1.0)}),
       {{"ARG", -60, -40, 0.6}, {"ARG", -60, -40, 0.4}, {"SER", 60, 60, 1.0}}},
      {"two residue types in one bin, cut off: name, phi and psi of the cutting line; "
       "later lines of the bin dropped whatever their name",
       lines({library_line("ARG", -60, -40, 0.9), library_line("LYS", -55, -40, 0.096),
              library_line("GLN", -51, -35, 0.003), library_line("ARG", -60, -40, 0.001),
              library_line("SER", -60, -40, 0.5), library_line("SER", 60, 60, 1.0)}),
       {{"GLN", -51, -35, 0.9},
        {"GLN", -51, -35, 0.096},
        {"GLN", -51, -35, 0.003},
        {"SER", 60, 60, 1.0}}},
      {"a bin met again after another one is a new group",
       lines({library_line("THR", 60, 60, 0.999), library_line("THR", 60, 60, 0.001),
              library_line("THR", 60, 60, 0.3), library_line("CYS", -60, -40, 1.0),
              library_line("THR", 60, 60, 0.7)}),
       {{"THR", 60, 60, 0.999},
        {"THR", 60, 60, 0.001},
        {"CYS", -60, -40, 1.0},
        {"THR", 60, 60, 0.7}}},
      {"0.005 is not below the limit",
       lines({library_line("ASP", 60, 60, 0.996), library_line("ASP", 60, 60, 0.005),
              library_line("ASP", 60, 60, 0.004), library_line("ASP", 60, 60, 0.001)}),
       {{"ASP", 60, 60, 0.996}, {"ASP", 60, 60, 0.005}, {"ASP", 60, 60, 0.004}}},
      {"a sum of 0.995 is not above the single-precision limit",
       lines({library_line("ASN", 60, 60, 0.99), library_line("ASN", 60, 60, 0.004),
              library_line("ASN", 60, 60, 0.001), library_line("ASN", 60, 60, 0.001),
              library_line("ASN", 60, 60, 0.001)}),
       {{"ASN", 60, 60, 0.99},
        {"ASN", 60, 60, 0.004},
        {"ASN", 60, 60, 0.001},
        {"ASN", 60, 60, 0.001}}},
      {"a sum between 0.995 and the single-precision limit is not above it",
       lines({library_line("GLU", 60, 60, 0.995),
              probability_field(library_line("GLU", 60, 60, 0), ".000000001"),
              library_line("GLU", 60, 60, 0.001), library_line("GLU", 60, 60, 0.001)}),
       {{"GLU", 60, 60, 0.995}, {"GLU", 60, 60, 1e-9}, {"GLU", 60, 60, 0.001}}},
      {"more than 81 rotamers in one bin are all kept", many, many_kept},
      {"blank lines hold no rotamer and split no group",
       "\n" + library_line("MET", 60, 60, 0.5) + "\n   \n\r\n" + library_line("MET", 60, 60, 0.5) +
           "\r\n\n",
       {{"MET", 60, 60, 0.5}, {"MET", 60, 60, 0.5}}},
  };
  // Each case starts with fresh warnings, so any warning from a case is caught against that case
  // alone.
  for (const auto& c : cases) {
    std::ostringstream warnings;
    const std::vector<RotamerRecord> got = select_rotamers(c.library, "test.lib", warnings);
    // All cases use readable, usable lines, so any warning at all is a failure.
    EXPECT_EQ(warnings.str(), "") << c.what;
    ASSERT_EQ(got.size(), c.kept.size()) << c.what;
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(name_of(got[k]), c.kept[k].name) << c.what << ", record " << k + 1;
      EXPECT_EQ(got[k].phi, c.kept[k].phi) << c.what << ", record " << k + 1;
      EXPECT_EQ(got[k].psi, c.kept[k].psi) << c.what << ", record " << k + 1;
      // Probabilities are compared exactly, since each kept record must carry the value read from
      // its own line.
      EXPECT_EQ(got[k].probability, c.kept[k].p) << c.what << ", record " << k + 1;
    }
  }
}

// The two limits compared strictly, with probabilities set to the exact doubles.
TEST(RotamerSelection, StrictComparisonsWithTheExactLimits) {
  // The records differ only in probability, so all of them fall in one bin and only the two limits
  // can decide.
  auto rec = [](double p) {
    RotamerRecord r;
    r.res_name = {'H', 'I', 'S'};
    r.probability = p;
    return r;
  };
  struct Case {
    const char* what;
    std::vector<double> probabilities;
    std::size_t written_after_last;  // records written by the last line
  };
  // `written` is cleared before each call, so it holds only what the last select_rotamer call
  // released. A count of 0 means the group is still open, and 2 or 3 means a cut released every
  // pending record, the cutting one included. The nextafter values are the nearest doubles on the
  // other side of each limit.
  const Case cases[] = {
      {"probability equal to the limit is not below it", {0.996, rotamer_probability_limit}, 0},
      {"just below the limit cuts", {0.996, std::nextafter(rotamer_probability_limit, 0.0)}, 2},
      {"sum equal to the limit is not above it", {rotamer_cumulative_limit, 0.0}, 0},
      {"sum just above the limit cuts", {std::nextafter(rotamer_cumulative_limit, 1.0), 0.0}, 2},
      {"sum equal to the limit, then any small probability cuts",
       {rotamer_cumulative_limit, 0.0, 1e-12},
       3},
  };
  for (const auto& c : cases) {
    RotamerSelection sel;
    std::vector<RotamerRecord> written;
    for (double p : c.probabilities) {
      written.clear();
      select_rotamer(sel, rec(p), written);
    }
    EXPECT_EQ(written.size(), c.written_after_last) << c.what;
  }
}

TEST(RotamerSelection, UnreadableLineNamesSourceAndLineNumber) {
  const std::string bad = library_line("ARG", -60, -40, 0.5);
  const std::string text =
      lines({library_line("ARG", -60, -40, 0.5), "", probability_field(bad, "0.5x")});
  try {
    std::ostringstream warnings;
    select_rotamers(text, "my.lib", warnings);
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "rotamer library \"my.lib\", line 3: unreadable probability (columns 32-41)");
  }
}

// A phi below -180 (which no usable line has) gives bin number 0: the first
// line opens a group whatever its bin.
TEST(RotamerSelection, FirstLineWithBinZeroStillOpensAGroup) {
  // The group opens at the first line even though bin 0 is also the number no real line produces.
  RotamerSelection sel;
  std::vector<RotamerRecord> written;
  for (double p : {0.7, 0.3}) {
    RotamerRecord r = rotamer("PRO", -190, 180, p, {}, {}, {1, 0, 0, 0});
    ASSERT_EQ(rotamer_bin(r.phi, r.psi), 0);
    select_rotamer(sel, r, written);
  }
  // Only select_rotamers closes the last group by itself; a caller of the step functions must call
  // finish_rotamer_selection, or the open group is never written.
  finish_rotamer_selection(sel, written);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].probability, 0.7);
  EXPECT_EQ(written[1].probability, 0.3);
}

// A line that reads but holds no usable rotamer is skipped with a warning
// naming the library and the line; the lines around it are kept as if it
// were not there (it splits no group).
TEST(RotamerSelection, UnusableLinesAreSkippedWithAWarning) {
  // The unusable line sits between two copies of this line, in the same bin, so the test also
  // shows that skipping it neither splits the group nor drops its neighbours.
  const std::string good = library_line("ARG", -60, -40, 0.5);
  auto with = [&](int first, const std::string& text) {
    std::string l = good;
    return l.replace(static_cast<std::size_t>(first - 1), text.size(), text);
  };
  // The usable ranges tested are phi and psi -180 to 180, probability 0 to 1, chi -180 to 360 and
  // deviation 0 to 180. The last case breaks several ranges at once, but only the residue name is
  // reported.
  const struct {
    std::string line;
    std::string why;
  } cases[] = {
      {"ARG", "no probability"},
      {"ARG  -60  -40", "no probability"},
      {library_line("XYZ", -60, -40, 0.5), "unknown residue name \"XYZ\""},
      {library_line("arg", -60, -40, 0.5), "unknown residue name \"arg\""},
      {library_line("ARG", 9999, -40, 0.5), "phi 9999 outside -180 to 180"},
      {library_line("ARG", -60, -181, 0.5), "psi -181 outside -180 to 180"},
      {probability_field(good, "-5.000000"), "probability -5 outside 0 to 1"},
      {probability_field(good, "1.5"), "probability 1.5 outside 0 to 1"},
      {library_line("ARG", -60, -40, 0.5, {1, 1, 1, 1}, {9999.0, 0, 0, 0}), "chi1 9999 outside -180 to 360"},
      {library_line("ARG", -60, -40, 0.5, {1, 1, 1, 1}, {0, 0, 0, -200.0}), "chi4 -200 outside -180 to 360"},
      {library_line("ARG", -60, -40, 0.5, {1, 1, 1, 1}, {}, {0, -1.0, 0, 0}),
       "chi2 deviation -1 outside 0 to 180"},
      {with(1, "XYZ  9999 9999"), "unknown residue name \"XYZ\""},
  };
  for (const auto& c : cases) {
    std::ostringstream warnings;
    const auto got = select_rotamers(lines({good, c.line, good}), "x.lib", warnings);
    EXPECT_EQ(warnings.str(),
              "rotprep: warning: rotamer library \"x.lib\", line 2: " + c.why + "; line skipped\n")
        << c.line;
    ASSERT_EQ(got.size(), 2u) << c.line;
  }
  // The edges of each range are usable.
  std::ostringstream warnings;
  // Each value sits exactly on the edge of its range. The two lines fall in different bins, 37 and
  // 1333, so the first group is written at the change and the second at the end.
  const auto edges = select_rotamers(
      lines({library_line("SER", -180, 180, 0.0, {1, 0, 0, 0}, {-180.0, 360.0, 0, 0}, {180.0, 0, 0, 0}),
             library_line("SER", 180, -180, 1.0)}),
      "x.lib", warnings);
  EXPECT_EQ(warnings.str(), "");
  EXPECT_EQ(edges.size(), 2u);
}

// --- Binary records ----------------------------------------------------------

TEST(RotamerRecord, LittleEndianFramedLayout) {
  // The record is 107 bytes: a 4-byte frame value 99 at 0, the name at 4-6, phi and psi as 4-byte
  // integers at 7 and 11, eight 8-byte doubles from 15 to 86, four 4-byte indices at 87-102, and a
  // closing frame value 99 at 103. All of it is little-endian.
  RotamerRecord r;
  r.res_name = {'T', 'R', 'P'};
  r.phi = -180;
  r.psi = 170;
  r.probability = 0.5;  // 0x3FE0000000000000
  r.chi = {1.0, -2.0, 0.0, 180.0};
  r.dev_chi = {0.25, 0.0, 0.0, 10.0};
  r.chi_ind = {3, 2, 1, 0};
  const auto b = encode_rotamer_record(r);
  ASSERT_EQ(b.size(), 107u);
  // Bytes are copied into unsigned values, so the comparisons read as numbers whatever the element
  // type of the buffer.
  auto u32 = [&](std::size_t at) {
    return std::vector<unsigned>{b[at], b[at + 1], b[at + 2], b[at + 3]};
  };
  auto f64 = [&](std::size_t at) {
    return std::vector<unsigned>(b.begin() + at, b.begin() + at + 8);
  };
  EXPECT_EQ(u32(0), (std::vector<unsigned>{99, 0, 0, 0}));
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 7), "TRP");
  // -180 in two's complement is 0xFFFFFF4C, stored low byte first.
  EXPECT_EQ(u32(7), (std::vector<unsigned>{0x4C, 0xFF, 0xFF, 0xFF}));  // -180
  EXPECT_EQ(u32(11), (std::vector<unsigned>{170, 0, 0, 0}));
  EXPECT_EQ(f64(15), (std::vector<unsigned>{0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));     // 0.5
  EXPECT_EQ(f64(23), (std::vector<unsigned>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));     // chi1 1.0
  EXPECT_EQ(f64(31), (std::vector<unsigned>{0, 0, 0, 0, 0, 0, 0x00, 0xC0}));     // chi2 -2.0
  EXPECT_EQ(f64(47), (std::vector<unsigned>{0, 0, 0, 0, 0, 0x80, 0x66, 0x40}));  // chi4 180.0
  EXPECT_EQ(f64(55), (std::vector<unsigned>{0, 0, 0, 0, 0, 0, 0xD0, 0x3F}));     // dev1 0.25
  EXPECT_EQ(f64(79), (std::vector<unsigned>{0, 0, 0, 0, 0, 0, 0x24, 0x40}));     // dev4 10.0
  EXPECT_EQ(u32(87), (std::vector<unsigned>{3, 0, 0, 0}));
  EXPECT_EQ(u32(99), (std::vector<unsigned>{0, 0, 0, 0}));
  EXPECT_EQ(u32(103), (std::vector<unsigned>{99, 0, 0, 0}));

  const std::string bytes(b.begin(), b.end());
  std::vector<RotamerRecord> back;
  // Two records placed one after the other must decode back as two equal records.
  ASSERT_TRUE(decode_rotamer_records(bytes + bytes, back));
  EXPECT_EQ(back, (std::vector<RotamerRecord>{r, r}));
  // Dropping one byte leaves 213 bytes, which is not a whole number of 107-byte records.
  EXPECT_FALSE(decode_rotamer_records(bytes.substr(1), back));  // not whole records
  std::string bad_frame = bytes;
  // Changing the closing frame value at byte 103 makes a record of the right length fail to
  // decode.
  bad_frame[103] = 98;
  EXPECT_FALSE(decode_rotamer_records(bad_frame, back));
}

// --- The program ---------------------------------------------------------------

// A fresh directory holding the working directory of one run ("work") and the
// captured output beside it.
struct RunDir {
  // `root` holds the captured output files; `work` is the program's working directory, kept apart
  // so the tests can check that a run creates only what it should there.
  fs::path root;
  fs::path work;
  RunDir() {
    std::string tmpl = (fs::temp_directory_path() / "rotprep_test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the directory, so each RunDir gets its own
    // fresh, empty tree.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root = tmpl;
    work = root / "work";
    fs::create_directory(work);
  }
  // Everything under root is removed; the error code keeps a failed removal from throwing out of
  // the destructor.
  ~RunDir() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Copying is disabled, because two copies would each remove the same tree.
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  // The names are sorted so that before/after comparisons do not depend on the order the directory
  // lists them in.
  std::vector<std::string> work_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// Wraps the whole string in single quotes and writes each embedded quote as '\'', so a'b becomes
// 'a'\''b'. Paths with blanks, such as "lib dir", reach the program as one argument.
std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// The program runs with work as its current directory, while stdout and stderr go to files under
// root, outside work.
RunResult run_rotprep(const RunDir& dir, const std::vector<std::string>& args) {
  std::string cmd = "cd " + shell_quote(dir.work.string()) + " && " +
                    shell_quote(std::string(CG_BINARY_DIR) + "/rotprep");
  for (const auto& a : args) cmd += " " + shell_quote(a);
  cmd += " >" + shell_quote((dir.root / "out.txt").string()) + " 2>" +
         shell_quote((dir.root / "err.txt").string());
  const int raw = std::system(cmd.c_str());
  // A run ended by a signal gets status -1, which no expected status matches.
  RunResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_bytes(dir.root / "out.txt"),
              read_bytes(dir.root / "err.txt")};
  return r;
}

std::vector<RotamerRecord> rotamer_file_records(const RunDir& dir) {
  std::vector<RotamerRecord> records;
  // The file the program writes in its working directory must decode as whole records.
  EXPECT_TRUE(decode_rotamer_records(read_bytes(dir.work / "rotamer"), records));
  return records;
}

// The real cut of the distributed library, read independently as blank-separated
// tokens: every run of lines of one (phi, psi) bin keeps its lines up to the
// first one below 0.005f once the running sum passes 0.995f.
TEST(RotprepProgram, ConvertsTheRealLibraryCut) {
  // The real cut is read again with stream extraction, separately from the reader under test; the
  // count column is read and then discarded.
  struct Line {
    std::string name;
    int phi, psi, r[4];
    double p, chi[4], dev[4];
  };
  std::vector<Line> text;
  {
    std::ifstream in(cut_library);
    std::string l;
    while (std::getline(in, l)) {
      std::istringstream s(l);
      Line t;
      int count;
      s >> t.name >> t.phi >> t.psi >> count >> t.r[0] >> t.r[1] >> t.r[2] >> t.r[3] >> t.p;
      for (double& v : t.chi) s >> v;
      for (double& v : t.dev) s >> v;
      ASSERT_TRUE(s) << l;
      text.push_back(t);
    }
  }
  // The distributed cut is expected to have exactly 4092 lines.
  ASSERT_EQ(text.size(), 4092u);
  std::vector<const Line*> expected;
  // Each pass takes a run of consecutive lines that share (phi + 180) / 10 and (psi + 180) / 10,
  // the same bin as rotamer_bin, and then jumps to the end of that run.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start;
    while (end < text.size() && (text[end].phi + 180) / 10 == (text[start].phi + 180) / 10 &&
           (text[end].psi + 180) / 10 == (text[start].psi + 180) / 10)
      ++end;
    double sum = 0.0;
    for (std::size_t i = start; i < end; ++i) {
      expected.push_back(&text[i]);
      sum += text[i].p;
      // The limits are single-precision values widened to double, as the program compares them.
      // The break keeps the cutting line and drops the rest of its run.
      if (text[i].p < double(0.005f) && sum > double(0.995f)) break;
    }
    start = end;
  }
  // If nothing were dropped, the cut-off would go untested on real data.
  ASSERT_LT(expected.size(), text.size());  // the cut-off dropped some lines

  RunDir dir;
  const RunResult run = run_rotprep(dir, {cut_library});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  // 107 bytes per record and nothing else in the file.
  EXPECT_EQ(fs::file_size(dir.work / "rotamer"), expected.size() * 107);
  const std::vector<RotamerRecord> got = rotamer_file_records(dir);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    const Line& t = *expected[k];
    const RotamerRecord& g = got[k];
    ASSERT_EQ(name_of(g), t.name) << k;
    ASSERT_EQ(g.phi, t.phi) << k;
    ASSERT_EQ(g.psi, t.psi) << k;
    // Probabilities and angles must match the text values exactly.
    ASSERT_EQ(g.probability, t.p) << k;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(g.chi_ind[i], t.r[i]) << k;
      ASSERT_EQ(g.chi[i], t.chi[i]) << k;
      ASSERT_EQ(g.dev_chi[i], t.dev[i]) << k;
    }
  }
  // The working directory ends up holding only the output file; no temporary or extra file is
  // left.
  EXPECT_EQ(dir.work_entries(), (std::vector<std::string>{"rotamer"}));

  // The same library named relative to the working directory, with trailing
  // blanks, replaces the file with the same bytes.
  const std::string first_run = read_bytes(dir.work / "rotamer");
  // A directory name with a blank checks both the quoting and a path relative to the working
  // directory.
  fs::create_directory(dir.work / "lib dir");
  fs::copy_file(cut_library, dir.work / "lib dir" / "cut.lib");
  // Stale contents, which the second run must replace completely.
  write_bytes(dir.work / "rotamer", "old");
  // The trailing blanks of the argument are not part of the file name.
  const RunResult relative = run_rotprep(dir, {"lib dir/cut.lib   "});
  EXPECT_EQ(relative.status, 0) << relative.err;
  EXPECT_EQ(read_bytes(dir.work / "rotamer"), first_run);
}

// An existing "rotamer" is cut to zero bytes, not left with its old contents.
TEST(RotprepProgram, EmptyLibraryGivesAnEmptyFile) {
  RunDir dir;
  write_bytes(dir.work / "empty.lib", "");
  write_bytes(dir.work / "rotamer", "previous contents");
  const RunResult run = run_rotprep(dir, {"empty.lib"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_TRUE(fs::exists(dir.work / "rotamer"));
  EXPECT_EQ(fs::file_size(dir.work / "rotamer"), 0u);
  EXPECT_EQ(dir.work_entries(), (std::vector<std::string>{"empty.lib", "rotamer"}));
}

// Lines without data, unknown names and values out of range are skipped with
// a warning: a library of nothing else gives an empty file, exit 0.
TEST(RotprepProgram, UnusableLinesGiveWarningsAndNoRecords) {
  RunDir dir;
  write_bytes(dir.work / "junk.lib",
              "ARG\n"
              "XYZ  9999 9999     6    1 1 1 1 -5.000000  9999.0    79.7    62.4    82.3      19.8"
              "    16.1    15.0    11.9\n");
  const RunResult run = run_rotprep(dir, {"junk.lib"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "rotprep: warning: rotamer library \"junk.lib\", line 1: no probability; line skipped\n"
            "rotprep: warning: rotamer library \"junk.lib\", line 2: unknown residue name \"XYZ\"; "
            "line skipped\n");
  EXPECT_EQ(fs::file_size(dir.work / "rotamer"), 0u);
  EXPECT_EQ(dir.work_entries(), (std::vector<std::string>{"junk.lib", "rotamer"}));
}

// rfind with position 0 checks that stdout starts with the usage line; --help creates nothing in
// the working directory.
TEST(RotprepProgram, Help) {
  RunDir dir;
  const RunResult run = run_rotprep(dir, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: rotprep LIBRARY\n", 0), 0u) << run.out;
  EXPECT_TRUE(dir.work_entries().empty());
}

// Failed runs: the exit status, the message, and the working directory left
// exactly as it was (no "rotamer" created, an existing one untouched, no
// temporary file).
TEST(RotprepProgram, FailuresLeaveTheWorkingDirectoryAsItWas) {
  // Every line of this library is readable except the one with phi "  -6x".
  const std::string good = library_line("ARG", -60, -40, 0.5);
  std::string bad = library_line("ARG", -60, -30, 0.5);
  // Index 4 is column 5, so the text overwrites the phi field, columns 5-9.
  bad.replace(4, 5, "  -6x");
  // No library: what went wrong, how to call the program, where to read more.
  const std::string no_library =
      "rotprep: no rotamer library given\n"
      "usage: rotprep LIBRARY\n"
      "Run 'rotprep --help' for more information.\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err_has;
  };
  // Status 2 cases are usage errors and must match stderr exactly. Status 1 cases only need the
  // quoted name or reason somewhere in the message. long.lib has a second line of 100000 NUL bytes
  // with no newline.
  const Case cases[] = {
      {"no argument", {}, 2, no_library},
      {"empty argument", {""}, 2, no_library},
      {"blank argument", {"    "}, 2, no_library},
      {"missing library", {"nosuch.lib"}, 1, "\"nosuch.lib\""},
      {"missing library, absolute path",
       {"/nonexistent/dir/x.lib"},
       1,
       "\"/nonexistent/dir/x.lib\""},
      {"directory as library", {"libdir"}, 1, "\"libdir\""},
      {"device as library", {"/dev/zero"}, 1, "\"/dev/zero\": it is a character device"},
      {"FIFO as library", {"fifo.lib"}, 1, "\"fifo.lib\": it is a FIFO"},
      {"line over the limit", {"long.lib"}, 1, "\"long.lib\", line 2: longer than 4096 bytes"},
      {"unreadable numeric field",
       {"bad.lib"},
       1,
       "\"bad.lib\", line 4: unreadable phi (columns 5-9)"},
  };
  // Each case runs twice: once with no "rotamer" file and once with one that must stay unchanged.
  for (const bool existing : {false, true}) {
    for (const auto& c : cases) {
      RunDir dir;
      const std::string library = lines({good, good, library_line("ARG", 60, 60, 1.0), bad, good});
      // Only the case that needs a particular input creates it; nosuch.lib and the absolute path
      // are never created.
      if (c.args == std::vector<std::string>{"bad.lib"}) write_bytes(dir.work / "bad.lib", library);
      if (c.args == std::vector<std::string>{"libdir"}) fs::create_directory(dir.work / "libdir");
      if (c.args == std::vector<std::string>{"fifo.lib"}) {
        ASSERT_EQ(::mkfifo((dir.work / "fifo.lib").c_str(), 0600), 0);
      }
      if (c.args == std::vector<std::string>{"long.lib"})
        write_bytes(dir.work / "long.lib", good + "\n" + std::string(100000, '\0'));
      if (existing) write_bytes(dir.work / "rotamer", "previous contents");
      // Snapshot of the directory listing, compared after the run to catch any file that was
      // created or removed.
      const std::vector<std::string> before = dir.work_entries();

      const RunResult run = run_rotprep(dir, c.args);
      EXPECT_EQ(run.status, c.status) << c.what;
      EXPECT_EQ(run.out, "") << c.what;
      // Usage errors must print exactly the three-line message and nothing more.
      if (c.status == 2) {
        EXPECT_EQ(run.err, c.err_has) << c.what;
      } else {
        EXPECT_NE(run.err.find(c.err_has), std::string::npos) << c.what << ": " << run.err;
      }
      // The listing must be unchanged: no new "rotamer" and no leftover temporary file.
      EXPECT_EQ(dir.work_entries(), before) << c.what;
      if (existing) {
        EXPECT_EQ(read_bytes(dir.work / "rotamer"), "previous contents") << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace cg
