/*
 * Checks the fixed-column field readers and writers against tables of expected results. Real
 * fields are parsed with implied decimals and exponents, integer and real fields are cut from
 * column ranges of a line, and numbers are formatted into fixed widths, including overflow and
 * non-finite values.
 */
#include "core/fixed_columns.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace cg {
namespace {

// One field text, its implied decimals, whether parsing should succeed and, if so, the exact
// value.
struct RealCase {
  const char* text;
  int decimals;
  bool ok;
  double value;
};

TEST(FixedColumns, RealFields) {
  // A field without a point takes the implied decimals ("12345" with 3 is 12.345), blanks anywhere
  // are ignored, and the exponent may be written with E, d or just a sign; an overflowing exponent
  // is refused while an underflowing one reads as 0.
  const RealCase cases[] = {
      {"", 3, true, 0.0},
      {"        ", 3, true, 0.0},
      {"   12345", 3, true, 12.345},
      {"       0.5", 5, true, 0.5},
      {"     50000", 5, true, 0.5},
      {"  -1.5", 3, true, -1.5},
      {" 1 2 . 5", 3, true, 12.5},
      {"1.5E2", 3, true, 150.0},
      {"1.5d-1", 3, true, 0.15},
      {"1.5+2", 3, true, 150.0},
      {"15E1", 1, true, 15.0},  // implied decimal, then the exponent
      {"5.", 3, true, 5.0},
      {".25", 3, true, 0.25},
      {"+7", 0, true, 7.0},
      {"abc", 3, false, 0.0},
      {"1.2.3", 3, false, 0.0},
      {"-", 3, false, 0.0},
      {"1.5E", 3, false, 0.0},
      {"1e400", 3, false, 0.0},
      {"1e-400", 3, true, 0.0},
  };
  for (const auto& c : cases) {
    // Starts at -1 so that a successful parse that leaves the value unwritten shows up.
    double v = -1.0;
    EXPECT_EQ(parse_real_field(c.text, c.decimals, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(FixedColumns, IntFieldsAndColumns) {
  std::int32_t v = -1;
  // Start column is 1-based with a width: columns 1 to 4 of "  12  -3" hold "  12" and columns 5
  // to 8 hold "  -3".
  EXPECT_TRUE(read_int("  12  -3", 1, 4, v));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(read_int("  12  -3", 5, 4, v));
  EXPECT_EQ(v, -3);
  EXPECT_TRUE(read_int("  12", 5, 4, v));  // past the end of a short line
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(read_int(" 1 2", 1, 4, v));
  EXPECT_EQ(v, 12);
  EXPECT_FALSE(read_int(" 1.2", 1, 4, v));
  EXPECT_FALSE(read_int("  x ", 1, 4, v));
  EXPECT_FALSE(read_int("99999999999", 1, 11, v));
  double r = 0;
  // Columns 7 to 14 of the line are "12345", read with 3 implied decimals.
  EXPECT_TRUE(read_real("ATOM  12345", 7, 8, 3, r));
  EXPECT_EQ(r, 12.345);
}

TEST(FixedColumns, FixedPointOutput) {
  EXPECT_EQ(format_fixed(-123.4567, 12, 3), "    -123.457");
  EXPECT_EQ(format_fixed(1.0, 6, 2), "  1.00");
  // A value that does not fit fills the whole width with stars; a leading zero is dropped when the
  // width leaves no room for it, as in ".500".
  EXPECT_EQ(format_fixed(10000.0, 8, 3), "********");
  EXPECT_EQ(format_fixed(-1000.0, 8, 3), "********");
  EXPECT_EQ(format_fixed(9999.9994, 8, 3), "9999.999");
  EXPECT_EQ(format_fixed(0.5, 4, 3), ".500");
  EXPECT_EQ(format_fixed(-0.5, 5, 3), "-.500");
  EXPECT_EQ(format_fixed(-1e12, 12, 3), "************");
  EXPECT_EQ(format_fixed(std::nan(""), 12, 3), "         NaN");
  EXPECT_EQ(format_fixed(-INFINITY, 12, 3), "   -Infinity");
  EXPECT_EQ(format_int(10000, 4), "****");
  EXPECT_EQ(format_int(42, 4), "  42");
  EXPECT_EQ(free_format_int(7), "           7");
}

}  // namespace
}  // namespace cg
