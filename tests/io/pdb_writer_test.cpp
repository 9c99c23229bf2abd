/*
 * Checks export_pdb by writing a Structure to a temporary file and comparing the exact text,
 * per-line widths, file existence, or what import_pdb reads back. Residues are built with
 * residue_with, so only the slots it names hold coordinates. Cases cover slot order and rounding,
 * fields that overflow, empty output, the file-name rule and overwrite, create failure, and a
 * round trip through the reader.
 */
#include "io/pdb_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "core/errors.hpp"
#include "io/pdb_reader.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

using test::split_lines;
using TempDir = test::ScopedTempDir;

// Every slot starts as {missing, 0, 0}, the same as a fresh record from the reader, so only the
// listed slots count as present.
Residue residue_with(int type, std::initializer_list<std::pair<int, Vec3>> atoms) {
  Residue r;
  r.type = type;
  for (auto& a : r.xyz) a = Vec3{missing, 0.0, 0.0};
  for (const auto& [k, x] : atoms) r.atom(k) = x;
  return r;
}

// Atoms are handed over out of order, yet lines come out in slot order N, CA, C, O. The chain
// column stays blank.
TEST(PdbWriter, RecordLayoutInSlotOrder) {
  Structure residues(2);
  // Residue 2 checks rounding to three decimals: 12.3456 gives 12.346, 12.3454 gives 12.345, and
  // -0.0004 gives -0.000 with its sign kept. -999.999 and 9999.999 each fill all 8 columns, so the
  // x and y fields run together.
  residues(1) = residue_with(type_gly, {{4, {4.0, 0.0, 0.0}},
                                        {1, {1.0, -2.25, 3.5}},
                                        {3, {3.0, 0.0, 0.0}},
                                        {2, {2.0, 0.0, 0.0}}});
  // Missing O: the serial numbers run on without a gap.
  residues(2) = residue_with(2, {{1, {-999.999, 9999.999, 0.0004}},
                                 {2, {0.0, 0.0, -0.0004}},
                                 {5, {12.3456, 12.3454, -12.3456}}});
  TempDir dir;
  export_pdb(residues, dir.file("out.pdb"));
  EXPECT_EQ(test::read_file(dir.file("out.pdb")),
            "ATOM      1  N   GLY     1       1.000  -2.250   3.500  1.00 10.00\n"
            "ATOM      2  CA  GLY     1       2.000   0.000   0.000  1.00 10.00\n"
            "ATOM      3  C   GLY     1       3.000   0.000   0.000  1.00 10.00\n"
            "ATOM      4  O   GLY     1       4.000   0.000   0.000  1.00 10.00\n"
            "ATOM      5  N   ALA     2    -999.9999999.999   0.000  1.00 10.00\n"
            "ATOM      6  CA  ALA     2       0.000   0.000  -0.000  1.00 10.00\n"
            "ATOM      7  CB  ALA     2      12.346  12.345 -12.346  1.00 10.00\n");
}

// 2500 residues times 4 atoms makes 10000 lines, and serial 10000 needs 5 columns. The O
// coordinates 10000.000, -1000.000 and -999.9996 (rounds to -1000.000) each need 9 columns, so all
// 24 columns become asterisks. Every line still keeps its 66 characters.
TEST(PdbWriter, FieldsTooWideBecomeAsterisks) {
  // 2500 glycines of four atoms: the 10000th atom no longer fits 4 columns.
  const int n = 2500;
  Structure residues(n);
  for (int i = 1; i <= n; ++i)
    residues(i) = residue_with(type_gly, {{1, {0.0, 0.0, 0.0}},
                                          {2, {0.0, 0.0, 0.0}},
                                          {3, {0.0, 0.0, 0.0}},
                                          {4, {10000.0, -1000.0, -999.9996}}});
  TempDir dir;
  export_pdb(residues, dir.file("big.pdb"));
  const auto out = split_lines(test::read_file(dir.file("big.pdb")));
  ASSERT_EQ(out.size(), 10000u);
  EXPECT_EQ(out[9998], "ATOM   9999  C   GLY  2500       0.000   0.000   0.000  1.00 10.00");
  EXPECT_EQ(out[9999], "ATOM   ****  O   GLY  2500    ************************  1.00 10.00");
  for (const auto& line : out) ASSERT_EQ(line.size(), 66u);
}

TEST(PdbWriter, NoResiduesGiveAnEmptyFile) {
  TempDir dir;
  Structure residues;
  export_pdb(residues, dir.file("empty.pdb"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("empty.pdb")));
  EXPECT_EQ(std::filesystem::file_size(dir.file("empty.pdb")), 0u);
}

// The writer applies the reader's name rule: "model.pdb.new" is cut after ".pdb", so the older
// 500-byte model.pdb is replaced whole. Trailing blanks are dropped from "trace.txt   ".
TEST(PdbWriter, NameRuleAndOverwrite) {
  TempDir dir;
  Structure residues(1);
  residues(1) = residue_with(type_gly, {{2, {1.0, 2.0, 3.0}}});
  test::write_file(dir.file("model.pdb"), std::string(500, 'x'));
  export_pdb(residues, dir.file("model.pdb.new"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("model.pdb.new")));
  EXPECT_EQ(test::read_file(dir.file("model.pdb")),
            "ATOM      1  CA  GLY     1       1.000   2.000   3.000  1.00 10.00\n");
  export_pdb(residues, dir.file("trace.txt") + "   ");
  EXPECT_TRUE(std::filesystem::exists(dir.file("trace.txt")));
}

// The parent folders do not exist, so creating the file must fail with an InputError whose message
// contains the path.
TEST(PdbWriter, CreateFailureNamesTheFile) {
  TempDir dir;
  Structure residues;
  const std::string name = dir.file("no/such/dir/x.pdb");
  try {
    export_pdb(residues, name);
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
  }
}

// What the writer writes, the reader reads back: types, slots, coordinates
// to three decimals, residues renumbered 1..n.
TEST(PdbWriter, RoundTripThroughTheReader) {
  // The coordinates are multiples of 0.125 and 0.25, which three decimals hold exactly, so the
  // values read back compare equal, not just close.
  Structure residues(3);
  residues(1) = residue_with(18, {});
  for (int k = 1; k <= max_slots; ++k) residues(1).atom(k) = Vec3{k + 0.125, -k * 1.5, k * 0.25};
  residues(2) = residue_with(9, {{2, {1.0, 1.0, 1.0}}, {8, {2.0, 2.0, 2.0}}});
  residues(3) = residue_with(20, {{7, {-3.5, 4.25, 5.0}}});
  TempDir dir;
  export_pdb(residues, dir.file("rt.pdb"));
  Structure back(3);
  std::ostringstream messages;
  ASSERT_EQ(import_pdb(3, dir.file("rt.pdb"), back, messages).n, 3);
  EXPECT_EQ(messages.str(), "");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(back(i).type, residues(i).type);
    for (int k = 1; k <= max_slots; ++k) {
      ASSERT_EQ(back(i).has(k), residues(i).has(k)) << i << " " << k;
      if (residues(i).has(k)) {
        EXPECT_EQ(back(i).atom(k), residues(i).atom(k)) << i << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace cg
