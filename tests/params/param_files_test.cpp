#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "params/loader.hpp"
#include "params/param_files.hpp"
#include "params/param_writer.hpp"
#include "support/frozen_tables.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;
using test::ScopedTempDir;
// init only takes the first level of each argument, so these tests load
// "./energydata/" relative to a temporary working directory.
using test::WorkingDirectory;

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
}

// A temporary working directory holding "energydata/", written plainly from
// the synthetic tables of seed 1 (files in natural record order).
class ParamDir : public ::testing::Test {
 protected:
  ParamDir() : expected(test::make_synthetic_tables(1)) { write_parameter_dir(expected, data("")); }

  std::string data(std::string_view name) const { return tmp.file("energydata") + "/" + std::string(name); }

  std::vector<std::string> lines(std::string_view name) const { return read_lines(data(name)); }
  void set_lines(std::string_view name, const std::vector<std::string>& l) const { write_lines(data(name), l); }

  EnergyTables load() const {
    WorkingDirectory cd(tmp.path());
    return init("./", "energydata/");
  }

  // The message of the InputError that loading throws (empty if none).
  std::string load_error() const {
    try {
      load();
    } catch (const InputError& e) {
      return e.what();
    }
    return {};
  }

  // The load error (empty if none) after `edit` changes the lines of one
  // file; the file is restored afterwards.
  template <typename Edit>
  std::string error_after_edit(std::string_view name, Edit edit) const {
    const auto saved = lines(name);
    auto l = saved;
    edit(l);
    set_lines(name, l);
    std::string message = load_error();
    set_lines(name, saved);
    return message;
  }

  ScopedTempDir tmp{"cg_param_loader"};
  EnergyTables expected;
};

TEST(ParamLoader, SyntheticDirectoriesLoadEveryCell) {
  for (std::uint32_t seed : {1u, 2u}) {
    ScopedTempDir tmp("cg_param_synthetic");
    const EnergyTables expected = test::write_synthetic_params(tmp.file("energydata"), seed);
    WorkingDirectory cd(tmp.path());
    const EnergyTables loaded = init("./", "energydata/");
    EXPECT_EQ(test::tables_difference(expected, loaded), "") << "seed " << seed;
    // A few cells by hand, in case the comparison itself were wrong.
    EXPECT_EQ(loaded.triplet(192, 1, 2), expected.triplet(192, 1, 2));
    EXPECT_NE(loaded.triplet(192, 1, 2), loaded.triplet(1, 192, 2));
    EXPECT_EQ(loaded.three_body(2, 1, 1), 0.0);
  }
}

TEST(ParamLoader, SyntheticTablesDifferBetweenSeedsAndCells) {
  const EnergyTables a = test::make_synthetic_tables(1), b = test::make_synthetic_tables(2);
  EXPECT_NE(test::tables_difference(a, b), "");
  EXPECT_NE(a.sas(1, 2), a.sas(2, 1));
  EXPECT_NE(a.frame_n(1, 1), a.frame_n_cis(1, 1));
}

TEST_F(ParamDir, WrittenDirectoryLoadsBack) {
  EXPECT_EQ(test::tables_difference(expected, load()), "");
}

TEST_F(ParamDir, PlacementRecordsLoadInAnyOrder) {
  // Reverse every placement file; the lock-step pairs stay paired.
  for (std::string_view name :
       {file_hbond_ca, file_packing_h_self, file_packing_s_self, file_packing_s_pair, file_dis_packing_hh,
        file_e_packing_hh, file_dis_packing_hs, file_e_packing_hs, file_dis_packing_ss, file_e_packing_ss}) {
    auto l = lines(name);
    std::reverse(l.begin(), l.end());
    set_lines(name, l);
  }
  EXPECT_EQ(test::tables_difference(expected, load()), "");
}

TEST_F(ParamDir, LaterRecordWinsAndTheUnnamedCellStaysZero) {
  // Line 21 of e_hbond_ca.dat places (2, 3); make it name (1, 1) again.
  auto l = lines(file_hbond_ca);
  ASSERT_EQ(l[20].substr(0, 10), "    2    3");
  l[20] = "    1    1     7.250";
  set_lines(file_hbond_ca, l);
  // The same in a lock-step pair: step 2 of hh names (1, 1) again.
  auto dis = lines(file_dis_packing_hh), energy = lines(file_e_packing_hh);
  ASSERT_EQ(energy[1].substr(0, 16), "       1       2");
  dis[1] = "       9       9     8.500";
  energy[1] = "       1       1    -1.250";
  set_lines(file_dis_packing_hh, dis);
  set_lines(file_e_packing_hh, energy);

  const EnergyTables t = load();
  EXPECT_EQ(t.hbond(1, 1), 7.25);
  EXPECT_EQ(t.hbond(2, 3), 0.0);
  EXPECT_EQ(t.helix_helix_cutoff(1, 1), 8.5);
  EXPECT_EQ(t.helix_helix(1, 1), -1.25);
  EXPECT_EQ(t.helix_helix_cutoff(1, 2), 0.0);
  EXPECT_EQ(t.helix_helix(1, 2), 0.0);
  EXPECT_EQ(t.helix_helix_cutoff(9, 9),
            expected.helix_helix_cutoff(9, 9));  // the distance record's integers are ignored
}

struct BrokenLine {
  std::string_view file;
  std::size_t line;  // 1-based
  const char* text;
  const char* message;  // expected part of the message after "<path>: "
};

TEST_F(ParamDir, OutOfRangePlacementIsAnErrorNamingFileAndLine) {
  const BrokenLine cases[] = {
      {file_hbond_ca, 5, "   16    1     1.000", "line 5: placement (16, 1) outside the table (1 to 15, 1 to 18)"},
      {file_hbond_ca, 270, "    1   19     1.000", "line 270: placement (1, 19)"},
      {file_hbond_ca, 1, "    0    1     1.000", "line 1: placement (0, 1)"},
      {file_packing_h_self, 400, "      -1       1     1.000     2.000", "line 400: placement (-1, 1)"},
      {file_packing_s_self, 3, "      21      20     1.000", "line 3: placement (21, 20)"},
      {file_packing_s_pair, 7, "       1      21", "line 7: placement (1, 21)"},
      {file_e_packing_hh, 210, "       1      -5", "line 210: placement (1, -5)"},
      {file_e_packing_hs, 2, "", "line 2: blank line where record 2 of 400 belongs"},
      {file_e_packing_ss, 9, "      30       1     1.000", "line 9: placement (30, 1)"},
  };
  for (const auto& c : cases) {
    const std::string message = error_after_edit(c.file, [&](auto& l) { l[c.line - 1] = c.text; });
    EXPECT_EQ(message.rfind("./energydata/" + std::string(c.file) + ": " + c.message, 0), 0u) << message;
  }
  // The integers of a distance file are not placements.
  auto dis = lines(file_dis_packing_ss);
  dis[0] = "      99     -99     5.000";
  set_lines(file_dis_packing_ss, dis);
  EXPECT_EQ(load().strand_strand_cutoff(1, 1), 5.0);
}

TEST_F(ParamDir, ShortFileIsAnError) {
  const struct {
    std::string_view file;
    std::size_t keep;
    const char* message;
  } cases[] = {
      {file_pairwise, 15999, "line 16000: end of file before record 16000 of 16000"},
      {file_sas_para, 0, "line 1: end of file before record 1 of 20"},
      {file_backbone_cis, 1, "line 2: end of file before record 2 of 3600"},
      {file_e_packing_hs, 399, "line 400: end of file before record 400 of 400"},
      {file_dis_packing_ss, 100, "line 101: end of file before record 101 of 210"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_after_edit(c.file, [&](auto& l) { l.resize(c.keep); }),
              "./energydata/" + std::string(c.file) + ": " + c.message);
  }
}

TEST_F(ParamDir, InvalidFieldIsAnErrorNamingColumns) {
  const BrokenLine cases[] = {
      // Integers the loader ignores must still be integers.
      {file_sas, 7, "    x    7   0.12345", "line 7: invalid integer field in columns 1-5: \"    x\""},
      {file_backbone_trans, 3600, "  36.0   1.000", "line 3600: invalid integer field in columns 1-6: \"  36.0\""},
      {file_short_range, 2, "  1  1  1  2   1.00000   1.2.3", "line 2: invalid real field in columns 23-32: \"   1.2.3\""},
      {file_tri, 73728, "  192  192    2    1.5E", "line 73728: invalid real field in columns 16-27: \"    1.5E\""},
      // The first real of e_3body.dat is not used, but is read.
      {file_3body, 1, "   1   1   1      abc   1.00000", "line 1: invalid real field in columns 13-22: \"      abc \""},
      {file_e_packing_ss, 1, "       1       1      --", "line 1: invalid real field in columns 17-26: \"      --\""},
      {file_dis_packing_hh, 4, "       1       4  1.0e999", "line 4: invalid real field in columns 17-26: \"  1.0e999\""},
      {file_sas_para, 20, "  20     1.000     2.000     3.00x", "line 20: invalid real field in columns 25-34: \"     3.00x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_after_edit(c.file, [&](auto& l) { l[c.line - 1] = c.text; }),
              "./energydata/" + std::string(c.file) + ": " + c.message);
  }
  // Columns after the last field are not read, whatever they hold.
  auto l = lines(file_sas_para);
  l[1] = "   2     1.000     2.000     3.000xyz 1.2.3";
  set_lines(file_sas_para, l);
  EXPECT_EQ(load().side_chain_offset(2), 3.0);
}

TEST_F(ParamDir, MissingFileIsAnErrorAndNothingIsCreated) {
  for (std::string_view name : {file_sas_para, file_e_packing_ss, file_backbone_trans}) {
    const std::string saved = data(name) + ".saved";
    fs::rename(data(name), saved);
    const std::string message = load_error();
    EXPECT_EQ(message.rfind("./energydata/" + std::string(name) + ": cannot open parameter file (", 0), 0u)
        << message;
    EXPECT_FALSE(fs::exists(data(name))) << name;
    fs::rename(saved, data(name));
  }
  // A directory in place of a file cannot be read either.
  fs::remove(data(file_tri));
  fs::create_directory(data(file_tri));
  EXPECT_EQ(load_error().rfind("./energydata/e_tri.dat: cannot", 0), 0u);
}

// A blank line is a lost record: loading it as zeros would silently change
// every score.
TEST_F(ParamDir, BlankLineIsAnErrorNamingFileAndLine) {
  const BrokenLine cases[] = {
      {file_sas, 5, "", "line 5: blank line where record 5 of 400 belongs"},
      {file_backbone_trans, 10, "   ", "line 10: blank line where record 10 of 3600 belongs"},
      {file_tri, 73728, " \t\r", "line 73728: blank line where record 73728 of 73728 belongs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_after_edit(c.file, [&](auto& l) { l[c.line - 1] = c.text; }),
              "./energydata/" + std::string(c.file) + ": " + c.message);
  }
  // A line that holds its integers but ends before its reals reads them as
  // blank fields, 0.
  auto l = lines(file_sas);
  l[4] = "    1    5";
  set_lines(file_sas, l);
  EXPECT_EQ(load().sas(1, 5), 0.0);
}

// Files are read in blocks; a line longer than a block keeps the meaning it
// has whole: blank only when all of it is, fields read from its head, and
// the records after it in their places.
TEST_F(ParamDir, LinesLongerThanAReadBlockKeepTheirMeaning) {
  const std::string blanks(200000, ' ');
  EXPECT_EQ(error_after_edit(file_sas, [&](auto& l) { l[4] = blanks; }),
            "./energydata/e_sas.dat: line 5: blank line where record 5 of 400 belongs");
  auto l = lines(file_sas);
  l[4] = blanks + "x";  // not blank, and its fields are: they read 0
  l[5] = "    1    6   0.25000" + blanks;
  set_lines(file_sas, l);
  const EnergyTables loaded = load();
  EXPECT_EQ(loaded.sas(1, 5), 0.0);
  EXPECT_EQ(loaded.sas(1, 6), 0.25);
  EXPECT_EQ(loaded.sas(1, 7), expected.sas(1, 7));
  EXPECT_EQ(loaded.sas(20, 20), expected.sas(20, 20));
}

// The directory loader reads each file block by block; the same texts handed
// over whole give every cell the same bits. Checked on the shipped tables and
// on the frozen copy the output check scores with.
TEST(ParamLoader, FilesReadInBlocksLoadAsTheirWholeTexts) {
  ScopedTempDir frozen("cg_param_frozen");
  const std::string frozen_dir = test::unpack_frozen_tables(frozen.path());
  ASSERT_NE(frozen_dir, "");
  for (const std::string& dir : {std::string(CG_SOURCE_DIR) + "/energydata", frozen_dir}) {
    const EnergyTables whole = load_parameter_source(
        [&](std::string_view name) { return read_parameter_file(dir + "/" + std::string(name)); });
    EXPECT_EQ(test::tables_difference(whole, load_parameter_dir(dir)), "") << dir;
    EXPECT_NE(whole.triplet(1, 1, 1), 0.0) << dir;  // a real set, read
  }
}

TEST_F(ParamDir, ThreeBodyTakesTheSecondRealOfAscendingTriples) {
  auto l = lines(file_3body);
  // The integers do not place the record: these still fill (1, 1, 1), (1, 1, 2).
  l[0] = "   2   1   1  -5.00000   0.25000";
  l[1] = "   1   2   1";  // no second real: 0.0
  l[1539] = "  20  20  20";  // the last record, (20, 20, 20)
  set_lines(file_3body, l);
  const EnergyTables t = load();
  EXPECT_EQ(t.three_body(1, 1, 1), 0.25);
  EXPECT_EQ(t.three_body(1, 1, 2), 0.0);
  EXPECT_EQ(t.three_body(20, 20, 20), 0.0);
  EXPECT_EQ(t.three_body(2, 1, 1), 0.0);
  EXPECT_EQ(t.three_body(1, 2, 1), 0.0);
  EXPECT_EQ(t.three_body(1, 2, 3), expected.three_body(1, 2, 3));
  for (int i = 1; i <= 20; ++i)
    for (int j = 1; j <= 20; ++j)
      for (int k = 1; k <= 20; ++k)
        if (!(i <= j && j <= k)) {
          ASSERT_EQ(t.three_body(i, j, k), 0.0) << i << " " << j << " " << k;
        }
}

TEST_F(ParamDir, IgnoredIntegersAndImpliedDecimals) {
  auto l = lines(file_sas);
  for (auto& line : l) line.replace(0, 10, "99999-9999");  // ignored integers
  l[0] = "    1    1       0.5";
  l[1] = "    1    2     50000";
  l[2] = "    1    3          ";
  l[3] = "    1    4  -1 2 3 4";  // blanks inside: -1234 with 5 implied decimals
  set_lines(file_sas, l);
  const EnergyTables t = load();
  EXPECT_EQ(t.sas(1, 1), 0.5);
  EXPECT_EQ(t.sas(1, 2), 0.5);
  EXPECT_EQ(t.sas(1, 3), 0.0);
  EXPECT_EQ(t.sas(1, 4), -0.01234);
  EXPECT_EQ(t.sas(7, 9), expected.sas(7, 9));
}

TEST(ParamLoader, PathTakesTheFirstLevelOfEachArgument) {
  const std::string a29(29, 'a'), a30(30, 'a');
  const struct {
    std::string base, data, path;
  } cases[] = {
      {"./", "energydata/", "./energydata/e_tri.dat"},
      {"nodir", "energydata/", "energydata/e_tri.dat"},
      {"./", "energydata", "./e_tri.dat"},
      {"", "", "e_tri.dat"},
      {"a/b/", "energydata/sub/", "a/energydata/e_tri.dat"},
      {"/abs/path/", "energydata/", "/energydata/e_tri.dat"},
      {a29 + "/", "d/", a29 + "/d/e_tri.dat"},  // '/' is character 30
      {a30 + "/", "d/", "d/e_tri.dat"},          // '/' is character 31: not looked at
      {"./", a30 + "/x/", "./e_tri.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(parameter_path(c.base, c.data, "e_tri.dat"), c.path) << c.base << " " << c.data;
}

TEST_F(ParamDir, InitUsesOnlyTheFirstLevelOfEachArgument) {
  WorkingDirectory cd(tmp.path());
  EXPECT_EQ(test::tables_difference(expected, init("nodir", "energydata/")), "");
  EXPECT_EQ(test::tables_difference(expected, init("./", "energydata/deeper/")), "");
  EXPECT_EQ(test::tables_difference(expected, init(std::string(30, '.') + "/", "energydata/x")), "");
  try {
    init("./", "energydata");  // no '/': files looked for in the working directory
    ADD_FAILURE() << "loaded without a data directory";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "./dis_backbone_trans.dat: cannot open parameter file (No such file or directory)");
  }
}

TEST(ParamLoader, AnyDirectoryPathLoadsTheSameFiles) {
  ScopedTempDir tmp("cg_param_anydir");
  const std::string dir = tmp.file("a/b/energydata");
  const EnergyTables expected = test::write_synthetic_params(dir, 6);
  EXPECT_EQ(test::tables_difference(expected, load_parameter_dir(dir)), "");
  EXPECT_EQ(test::tables_difference(expected, load_parameter_dir(dir + "/")), "");
  fs::remove(dir + "/e_sas.dat");
  try {
    load_parameter_dir(dir);
    ADD_FAILURE() << "loaded without e_sas.dat";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(dir + "/e_sas.dat: cannot open parameter file", 0), 0u) << e.what();
  }
}

TEST(ParamWriter, RoundTripsToTheFieldsRounding) {
  // Values with more digits than the fields hold.
  EnergyTables t = test::make_synthetic_tables(3);
  const EnergyTables exact = t;
  for (auto* table : {&t.frame_n, &t.frame_h_cis, &t.hbond, &t.sas, &t.helix_i4, &t.helix_strand})
    for (std::size_t i = 0; i < table->cells.size(); ++i) table->cells[i] += std::sin(static_cast<double>(i)) * 4e-4;
  for (std::size_t i = 0; i < t.triplet.cells.size(); ++i)
    t.triplet.cells[i] = 1.0 / static_cast<double>(i + 3);
  t.short_range_loop(20, 24, 6, 24) = 9999.99999;  // the widest value of F10.5
  ScopedTempDir tmp("cg_param_writer");
  write_parameter_dir(t, tmp.file("energydata"));
  WorkingDirectory cd(tmp.path());
  const EnergyTables loaded = init("./", "energydata/");
  EXPECT_EQ(test::tables_difference(t, loaded, 0.5), "");
  EXPECT_NE(test::tables_difference(t, loaded, 0.0), "");  // rounding did happen
  EXPECT_EQ(loaded.triplet(2, 1, 1), 0.25);
  EXPECT_EQ(loaded.triplet(3, 1, 1), 0.2);
  EXPECT_EQ(loaded.short_range_loop(20, 24, 6, 24), 9999.99999);
  // Tables untouched by the noise load exactly.
  EXPECT_EQ(loaded.pairwise.cells, exact.pairwise.cells);
  EXPECT_EQ(loaded.three_body.cells, exact.three_body.cells);
}

TEST(ParamWriter, DropsOnlyCellsNoFileCarries) {
  EnergyTables t = test::make_synthetic_tables(4);
  t.three_body(3, 2, 1) = 1.5;
  t.helix_helix_cutoff(2, 1) = 1.5;
  t.strand_strand(20, 1) = 1.5;
  ScopedTempDir tmp("cg_param_writer");
  write_parameter_dir(t, tmp.file("energydata"));
  WorkingDirectory cd(tmp.path());
  const EnergyTables loaded = init("./", "energydata/");
  EXPECT_EQ(test::tables_difference(test::make_synthetic_tables(4), loaded), "");
}

TEST(ParamWriter, ValueThatDoesNotFitIsAnErrorAndWritesNothing) {
  for (double bad : {12345.0, -10000.0, std::nan(""), HUGE_VAL}) {
    EnergyTables t = test::make_synthetic_tables(5);
    t.pairwise(1, 1, 2) = bad;  // record 2 of e_pairwise.dat, an F10.5 field
    ScopedTempDir tmp("cg_param_writer");
    const std::string dir = tmp.file("energydata");
    try {
      write_parameter_dir(t, dir);
      ADD_FAILURE() << bad << " was written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(dir + "/e_pairwise.dat: record 2: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir));
  }
}

}  // namespace
}  // namespace cg
