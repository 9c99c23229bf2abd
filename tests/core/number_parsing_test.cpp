// Real fields read as the correctly rounded double of the decimal they
// write, whichever path the parser takes (the short exact one for fields of
// up to 15 digits and powers of ten up to 22, the general one otherwise):
// checked against the C library's conversion of the same decimal, on every
// number of the shipped parameter files and on a sweep of generated fields
// of every accepted form.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/fixed_columns.hpp"

namespace cg {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The decimal a field writes, in the form the C library reads: sign, the
// digits, then "e" and the power of ten they are scaled by.
std::string decimal_of(bool negative, const std::string& digits, long power) {
  return std::string(negative ? "-" : "") + digits + "e" + std::to_string(power);
}

TEST(NumberParsing, EveryNumberOfTheShippedTablesReadsAsTheLibraryReadsIt) {
  long checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(CG_SOURCE_DIR) + "/energydata")) {
    if (entry.path().extension() != ".dat") continue;
    std::ifstream in(entry.path());
    std::string token;
    while (in >> token) {
      if (token.find('.') == std::string::npos) continue;  // integer fields
      double got = 0.0;
      ASSERT_TRUE(parse_real_field(token, 3, got)) << entry.path() << ": " << token;
      const double want = std::strtod(token.c_str(), nullptr);
      ASSERT_EQ(bits(got), bits(want)) << entry.path() << ": " << token;
      ++checked;
    }
  }
  EXPECT_GT(checked, 300000);
}

TEST(NumberParsing, GeneratedFieldsOfEveryFormReadAsTheLibraryReadsThem) {
  // Deterministic pseudo-random fields: 1 to 20 digits (leading zeros
  // included), an optional point anywhere, implied decimals 0 to 6, an
  // optional exponent written E, e, D or d or as a bare sign, optional signs
  // and blanks inside the field.
  std::uint64_t state = 88172645463325252ULL;
  const auto next = [&](std::uint64_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % bound;
  };
  long fast_sized = 0;
  for (int n = 0; n < 200000; ++n) {
    const int ndigits = 1 + static_cast<int>(next(20));
    std::string digits;
    for (int d = 0; d < ndigits; ++d) digits += static_cast<char>('0' + (d == 0 && next(4) == 0 ? 0 : next(10)));
    const bool negative = next(2) == 0;
    const bool plus = !negative && next(3) == 0;
    const bool point = next(2) == 0;
    const int point_at = static_cast<int>(next(static_cast<std::uint64_t>(ndigits) + 1));  // digits before it
    const int decimals = static_cast<int>(next(7));
    const int exponent_kind = static_cast<int>(next(6));  // 0-1 none, 2 E, 3 D/d, 4 e, 5 bare sign
    const long exponent = exponent_kind <= 1 ? 0 : static_cast<long>(next(61)) - 30;

    std::string field = negative ? "-" : plus ? "+" : "";
    field += point ? digits.substr(0, static_cast<std::size_t>(point_at)) + "." + digits.substr(static_cast<std::size_t>(point_at))
                   : digits;
    if (exponent_kind >= 2) {
      static const char* const letters[] = {"E", "D", "e", ""};
      const std::string letter = exponent_kind == 3 ? (next(2) ? "D" : "d") : letters[exponent_kind - 2];
      const std::string sign = exponent < 0 ? "-" : (exponent_kind == 5 || next(2)) ? "+" : "";
      field += letter + sign + std::to_string(exponent < 0 ? -exponent : exponent);
    }
    // Blanks anywhere are ignored.
    if (next(3) == 0) field.insert(next(field.size() + 1), " ");
    if (next(2) == 0) field = "   " + field;

    const long scale = point ? -(ndigits - point_at) : -decimals;
    const double want = std::strtod(decimal_of(negative, digits, exponent + scale).c_str(), nullptr);
    double got = 0.0;
    ASSERT_TRUE(parse_real_field(field, decimals, got)) << "\"" << field << "\"";
    ASSERT_EQ(bits(got), bits(want)) << "\"" << field << "\" decimals " << decimals;
    if (ndigits <= 15 && exponent + scale >= -22 && exponent + scale <= 22) ++fast_sized;
  }
  // Both paths well exercised.
  EXPECT_GT(fast_sized, 50000);
  EXPECT_LT(fast_sized, 150000);
}

}  // namespace
}  // namespace cg
