// The orientation-pair energy of cgscore --extended: its bins, its table
// text read back exactly, extended_total with and without term factors,
// and the table reader's refusals, each naming the file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "energy/ca_energy.hpp"
#include "energy/orientation_pair.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

// A table whose every value differs and is exact at four decimals.
OrientationTable numbered_table() {
  OrientationTable t;
  // The weight 0.25 is relied on below: extended totals expect 0.25 × the orientation energy, and
  // the refusal cases edit the text "weight\t0.25".
  t.weight = 0.25;
  // Values run from -3.0 (k = 0) through 0 (k = 30000) to 3.0 (k = 60000), each a multiple of
  // 1/10000, so a four-decimal text holds them exactly.
  for (std::size_t k = 0; k < t.values.size(); ++k)
    t.values[k] = static_cast<double>(static_cast<long>(k % 60001) - 30000) / 10000.0;
  return t;
}

TEST(OrientationPair, BinsCoverTheReachAndTheCosines) {
  const struct {
    double d;
    int bin;
  } distances[] = {{0.0, 0}, {3.99, 0}, {4.0, 1}, {7.5, 4}, {8.0, 5}, {11.99, 6}, {14.999, 7},
                   {15.0, -1}, {-0.1, -1}, {NAN, -1}};
  // Distance bins are 0 to 7: everything below 4 falls in bin 0, and 15 and beyond, negatives and
  // NaN give -1, meaning no bin.
  for (const auto& c : distances) EXPECT_EQ(orientation_distance_bin(c.d), c.bin) << c.d;
  const struct {
    double c;
    int bin;
  } cosines[] = {{-1.0, 0}, {-0.34, 0}, {0.0, 1}, {0.33, 1}, {1.0 / 3.0, 2}, {1.0, 2}, {NAN, 1}};
  // The cosine edges lie at -1/3 and 1/3, with 1/3 itself in the top bin; NaN lands in the middle
  // bin rather than being refused.
  for (const auto& c : cosines) EXPECT_EQ(orientation_cosine_bin(c.c), c.bin) << c.c;
  // Seen from the other residue twice is the cell itself; the relative bin stays.
  for (int cell = 0; cell < orientation_cells; ++cell) {
    EXPECT_EQ(orientation_swapped_cell(orientation_swapped_cell(cell)), cell);
    EXPECT_EQ(orientation_swapped_cell(cell) % 3, cell % 3);
  }
  // A cell is read as 9a + 3b + r, and swapping exchanges a and b while r stays: 9·2 + 0 + 1 = 19
  // becomes 0 + 3·2 + 1 = 7.
  EXPECT_EQ(orientation_swapped_cell(9 * 2 + 3 * 0 + 1), 9 * 0 + 3 * 2 + 1);
}

// The same table with a factor for each of the seven terms.
OrientationTable factored_table() {
  OrientationTable t = numbered_table();
  t.has_term_factors = true;
  // The factors are 0.1, 0.4, ... 1.9, so none is 1 and a factored total cannot match the plain
  // one by accident.
  for (std::size_t k = 0; k < n_terms; ++k) t.term_factors[k] = 0.1 + 0.3 * static_cast<double>(k);
  return t;
}

// The factored table with a half-sphere block, its values numbered too.
OrientationTable half_sphere_table() {
  OrientationTable t = factored_table();
  t.has_half_sphere = true;
  t.half_sphere.weight = 0.75;
  // Values run from -0.1 (k = 0) upward in steps of 1/10000, again exact at four decimals, so the
  // block survives the text round trip bit for bit.
  for (std::size_t k = 0; k < t.half_sphere.values.size(); ++k)
    t.half_sphere.values[k] = static_cast<double>(static_cast<long>(k) - 1000) / 10000.0;
  return t;
}

// The shares of a coordinate between neighbouring bin centres: the whole
// in one bin at or beyond the outer centres, linear between.
TEST(OrientationPair, SharesRunLinearlyBetweenBinCentres) {
  const struct {
    double d;
    int low;
    double high;
  } distances[] = {{0.0, 0, 0.0}, {2.0, 0, 0.0}, {3.25, 0, 0.5}, {4.5, 1, 0.0}, {5.0, 1, 0.5},
                   {12.25, 6, 0.5}, {13.5, 7, 0.0}, {14.9, 7, 0.0}, {NAN, 0, 0.0}};
  // Distance centres sit at 2.0 for bin 0, 4.5 for bin 1, 11 for bin 6 and 13.5 for bin 7: 3.25 is
  // halfway between 2.0 and 4.5, giving high share 0.5, and 12.25 is halfway between 11 and 13.5.
  // NaN goes wholly to bin 0.
  for (const auto& c : distances) {
    const BinShare s = orientation_distance_share(c.d);
    EXPECT_EQ(s.low, c.low) << c.d;
    EXPECT_NEAR(s.high_share, c.high, 1e-12) << c.d;
  }
  const struct {
    double c;
    int low;
    double high;
  } cosines[] = {{-1.0, 0, 0.0}, {-2.0 / 3.0, 0, 0.0}, {-1.0 / 3.0, 0, 0.5}, {0.0, 1, 0.0},
                 {1.0 / 3.0, 1, 0.5}, {0.7, 2, 0.0}, {NAN, 1, 0.0}};
  // Cosine centres are -2/3, 0 and 2/3, so -1/3 splits evenly between bins 0 and 1, 0.7 lies
  // beyond the top centre, and NaN goes wholly to the middle bin, as orientation_cosine_bin places
  // it.
  for (const auto& c : cosines) {
    const BinShare s = orientation_cosine_share(c.c);
    EXPECT_EQ(s.low, c.low) << c.c;
    EXPECT_NEAR(s.high_share, c.high, 1e-12) << c.c;
  }
}

TEST(OrientationPair, TableTextReadsBackExactly) {
  OrientationTable shared = factored_table();
  shared.shared_cells = true;
  // The four tables cover no factors, factors, factors with shared cells, and factors with a
  // half-sphere block.
  for (const OrientationTable& t : {numbered_table(), factored_table(), shared, half_sphere_table()}) {
    const std::string text = format_orientation_table(t, {"a comment", "another"});
    // The term_factors line is written only when the table has factors, so a plain table's text
    // has none.
    EXPECT_EQ(text.find("term_factors\tpairwise\t") != std::string::npos, t.has_term_factors);
    const OrientationTable back = parse_orientation_table(text, "t.tsv");
    EXPECT_EQ(back.weight, t.weight);
    EXPECT_EQ(back.has_term_factors, t.has_term_factors);
    EXPECT_EQ(back.shared_cells, t.shared_cells);
    EXPECT_EQ(back.term_factors, t.term_factors);
    ASSERT_EQ(back.values.size(), t.values.size());
    // Values are compared with == rather than within a tolerance, so the writer must carry every
    // digit the reader needs.
    for (std::size_t k = 0; k < t.values.size(); ++k) ASSERT_EQ(back.values[k], t.values[k]) << k;
    EXPECT_EQ(back.has_half_sphere, t.has_half_sphere);
    EXPECT_EQ(back.half_sphere.weight, t.half_sphere.weight);
    EXPECT_EQ(back.half_sphere.values, t.half_sphere.values);
    // Writing the read-back table with the same comments must reproduce the text byte for byte.
    EXPECT_EQ(format_orientation_table(back, {"a comment", "another"}), text);
  }
}

// Without term factors extended_total is the total plus weight x energy, to
// the last digit; with them, the terms weighted by weight x factor.
TEST(OrientationPair, ExtendedTotalUsesTheTermFactors) {
  TermEnergies terms;
  // Term energies are -9.63, -19.63, ... -69.63, distinct and nonzero, so each term's share of a
  // factored total is visible.
  for (std::size_t k = 0; k < n_terms; ++k) terms.energy[k] = -10.0 * static_cast<double>(k + 1) + 0.37;
  const Weights weights{};
  const double total = weighted_total(terms, weights), orientation = -12.5;
  OrientationTable plain = numbered_table();
  EXPECT_EQ(extended_total(total, terms, weights, plain, orientation), total + 0.25 * orientation);
  OrientationTable ones = plain;
  ones.has_term_factors = true;
  // `ones` keeps the factors numbered_table left in place; marking them present must still give
  // exactly the unfactored sum.
  EXPECT_EQ(extended_total(total, terms, weights, ones, orientation), total + 0.25 * orientation);
  const OrientationTable factored = factored_table();
  double expected = 0.0;
  for (std::size_t k = 0; k < n_terms; ++k)
    expected += terms.energy[k] * weights.by_term[k] * factored.term_factors[k];
  // With factors the passed total is not part of the expectation: the sum is rebuilt from each
  // term × weight × factor, so only closeness within 1e-9 is asked.
  EXPECT_NEAR(extended_total(total, terms, weights, factored, orientation), expected + 0.25 * orientation, 1e-9);
  // A factor of zero removes its term.
  OrientationTable only_hbond = plain;
  only_hbond.has_term_factors = true;
  only_hbond.term_factors = per_term(0.0);
  only_hbond.term_factors[term_index(Term::hbond)] = 2.0;
  // The expected value multiplies weight by factor before the energy, the grouping that makes an
  // exact match possible.
  EXPECT_EQ(extended_total(total, terms, weights, only_hbond, orientation),
            terms[Term::hbond] * (weights[Term::hbond] * 2.0) + 0.25 * orientation);
  // A half-sphere block adds its weight x the half-sphere energy; without
  // one the energy passed is not read.
  const double half_sphere = -3.5;
  // With the block the result grows by 0.75 × -3.5 = -2.625 over the same factored table without
  // one.
  EXPECT_EQ(extended_total(total, terms, weights, half_sphere_table(), orientation, half_sphere),
            extended_total(total, terms, weights, factored, orientation) + 0.75 * half_sphere);
  EXPECT_EQ(extended_total(total, terms, weights, plain, orientation, half_sphere),
            extended_total(total, terms, weights, plain, orientation));
}

// Every way a table file can be unusable: a TablesError naming the file
// and what is wrong.
TEST(OrientationPair, ReaderRefusesBadTables) {
  const std::string good = format_orientation_table(numbered_table(), {"comment"});
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // Searching from size - 2 skips the final newline, so last_row is the newline that opens the
  // last row; cutting after it drops exactly one row.
  const std::size_t last_row = good.rfind('\n', good.size() - 2);
  // The weight line followed by `after`; `six` is a term_factors line
  // without its last term and line end.
  const auto after_weight = [&](const std::string& after) {
    return replaced("weight\t0.25\n", "weight\t0.25\n" + after);
  };
  // Six of the seven term names, lacking triplet and a line end, so each case appends its own
  // seventh pair or a wrong one.
  const std::string six = "term_factors\tpairwise\t1\tsas\t1\thbond\t1\tshort_range\t1\tthree_body\t1\tpacking\t1";
  // In "a value too many", the three label fields, 27 values and one inserted field make the 31
  // reported; "row twice" relabels bin 2 as bin 1.
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty", "", "ends before its header"},
      {"wrong header", replaced("orientation_pair\t1", "orientation_pair\t2"), "not an orientation-pair table"},
      {"another table's text", "    1   0.100\n", "not an orientation-pair table"},
      {"no weight", replaced("weight\t0.25\n", ""), "expected \"weight<TAB>W\""},
      {"weight not finite", replaced("weight\t0.25", "weight\tinf"), "\"inf\" is not a finite number"},
      {"other distance edges", replaced("\t12\t15\n", "\t12\t16\n"), "distance edges differ"},
      {"six term factors", after_weight(six + "\n"), "expected \"term_factors\" and 7 term names"},
      {"unknown term factor", after_weight(six + "\tcontact\t1\n"), "unknown term \"contact\""},
      {"term factor twice", after_weight(six + "\tsas\t1\n"), "term \"sas\" given twice"},
      {"term factor not finite", after_weight(six + "\ttriplet\tnan\n"), "\"nan\" is not a finite number"},
      {"cells not shared", after_weight("cells\tsingle\n"), "expected \"cells<TAB>shared\""},
      {"term factors twice", after_weight(six + "\ttriplet\t1\n" + six + "\ttriplet\t1\n"),
       "expected \"distance_edges\""},
      {"truncated", good.substr(0, last_row + 1), "1 of 3200 rows missing (the first: PRO PRO bin 8)"},
      {"cut inside a row", good.substr(0, good.size() - 20), "a row is TYPE_A, TYPE_B, BIN and 27 values"},
      {"a value too many", replaced("\nALA\tGLY\t1\t", "\nALA\tGLY\t1\t0\t"), "31 fields found"},
      {"unknown type", replaced("\nALA\tGLY\t1\t", "\nXYZ\tGLY\t1\t"), "unknown residue type \"XYZ\""},
      {"bin out of range", replaced("\nALA\tGLY\t1\t", "\nALA\tGLY\t9\t"), "distance bin \"9\" is not 1 to 8"},
      {"row twice", replaced("\nALA\tGLY\t2\t", "\nALA\tGLY\t1\t"), "ALA GLY bin 1 given twice"},
  };
  // The half-sphere block, whole and then spoilt.
  const std::string with_block = format_orientation_table(half_sphere_table(), {});
  // Searching from the block's start makes each edit hit the half-sphere rows, not the orientation
  // rows before them.
  const std::size_t block = with_block.find("half_sphere_weight");
  const std::string last_orientation_row = good.substr(last_row + 1);
  const auto block_replaced = [&](const std::string& from, const std::string& to) {
    std::string s = with_block;
    const std::size_t at = s.find(from, block);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // 240 half-sphere rows fit the messages: each residue type with up bins 1 to 12; dropping the
  // last leaves PRO up bin 12 missing.
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } block_cases[] = {
      {"rows without weight", block_replaced("half_sphere_weight\t0.75\n", ""), "without \"half_sphere_weight\""},
      {"weight twice", block_replaced("half_sphere_weight\t0.75\n", "half_sphere_weight\t0.75\nhalf_sphere_weight\t1\n"),
       "\"half_sphere_weight\" given twice"},
      {"weight not finite", block_replaced("half_sphere_weight\t0.75", "half_sphere_weight\tnan"),
       "\"nan\" is not a finite number"},
      {"a row missing", with_block.substr(0, with_block.rfind('\n', with_block.size() - 2) + 1),
       "1 of 240 half-sphere rows missing (the first: PRO up bin 12)"},
      {"a value short", block_replaced("\nhalf_sphere\tALA\t1\t", "\nhalf_sphere\tALA\t1\t1\t\n"),
       "a half-sphere row is"},
      {"unknown type", block_replaced("\nhalf_sphere\tALA\t1\t", "\nhalf_sphere\tXYZ\t1\t"), "unknown residue type \"XYZ\""},
      {"up bin out of range", block_replaced("\nhalf_sphere\tALA\t1\t", "\nhalf_sphere\tALA\t13\t"),
       "up bin \"13\" is not 1 to 12"},
      {"row twice", block_replaced("\nhalf_sphere\tALA\t2\t", "\nhalf_sphere\tALA\t1\t"),
       "half-sphere row ALA up bin 1 given twice"},
      {"orientation row after the block", with_block + last_orientation_row,
       "an orientation row after the half-sphere block"},
  };
  // Generic, because the two case arrays have different unnamed types. A refusal must begin with
  // the file name and contain the expected phrase; an accepted text is a failure.
  const auto expect_refused = [](const auto& c) {
    try {
      parse_orientation_table(c.text, "dir/orientation_pair.tsv");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const TablesError& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind("dir/orientation_pair.tsv: ", 0), 0u) << c.what << ": " << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
    }
  };
  for (const auto& c : cases) expect_refused(c);
  for (const auto& c : block_cases) expect_refused(c);
}

// A value field that is a number too large for a double, or not a number,
// in a row of the right width.
TEST(OrientationPair, ReaderRefusesNonFiniteValues) {
  const std::string good = format_orientation_table(numbered_table(), {});
  for (const std::string bad : {"1e999", "nan", "-inf", "0.5x", ""}) {
    std::string s = good;
    // The + 1 skips the newline, so `row` is where the ALA GLY bin 1 row begins and the three
    // label fields end at first_value.
    const std::size_t row = s.find("\nALA\tGLY\t1\t") + 1;
    const std::size_t first_value = row + std::string("ALA\tGLY\t1\t").size();
    const std::size_t end = s.find('\t', first_value);
    // Only the first value is replaced, keeping the row at its right width so that the
    // finite-number check, not the width check, must refuse it.
    s.replace(first_value, end - first_value, bad);
    try {
      parse_orientation_table(s, "o.tsv");
      ADD_FAILURE() << bad << ": accepted";
    } catch (const TablesError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + bad + "\" is not a finite number"), std::string::npos) << e.what();
    }
  }
}

TEST(OrientationPair, LoaderNamesAMissingFile) {
  test::ScopedTempDir dir;
  try {
    // The directory is empty, so loading must fail with a message holding the full path of the
    // missing orientation_pair.tsv.
    load_orientation_table(dir.path());
    ADD_FAILURE() << "a missing table was loaded";
  } catch (const TablesError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.path() + "/orientation_pair.tsv"), std::string::npos) << e.what();
  }
  test::write_file(dir.file("orientation_pair.tsv"), format_orientation_table(numbered_table(), {}));
  // Once the file is written the same loader reads the values back unchanged.
  EXPECT_EQ(load_orientation_table(dir.path()).values, numbered_table().values);
}

}  // namespace
}  // namespace cg
