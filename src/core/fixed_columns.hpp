// Fixed-column text fields: reading integer and real fields by column with
// the rules of the system's text files, and writing fixed-point and integer
// fields that turn into asterisks when too wide.
//
// Reading rules (shared by the PDB reader, the parameter loader and the
// rotamer converter):
//  - columns are 1-based; a line shorter than a field reads as if padded with
//    blanks; characters after the field are not looked at;
//  - blanks anywhere in a field are ignored, and an all-blank field reads 0;
//  - an integer field is an optional sign followed by digits;
//  - a real field is an optional sign, digits, an optional decimal point and
//    an optional exponent (E or D, either case, with a signed or unsigned
//    integer, or a sign directly followed by an integer); without a decimal
//    point the last `decimals` digits are the fraction (12345 with 3 decimals
//    is 12.345); with one it reads as written;
//  - conversion to double is correctly rounded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cg {

// The text of columns first .. first+width-1 of line (1-based); shorter when
// the line ends early, empty when it ends before `first`.
inline std::string_view column_field(std::string_view line, int first, int width) {
  const auto start = static_cast<std::size_t>(first - 1);
  if (start >= line.size()) return {};
  return line.substr(start, static_cast<std::size_t>(width));
}

// Parse the text of one field. Return false when it is not a valid field of
// its kind (out holds 0 then).
bool parse_int_field(std::string_view text, std::int64_t& out);
bool parse_real_field(std::string_view text, int decimals, double& out);

namespace fixed_columns_detail {

// A field of at most 15 digits is below 2^53 as an integer, so it is an
// exact double; so is every power of ten up to 10^22 (5^22 < 2^53).
inline constexpr std::size_t exact_digits = 15;
inline constexpr int max_exact_power = 22;
inline constexpr double powers_of_ten[max_exact_power + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The shape nearly every field has: blanks, an optional sign, then at most
// 15 digits (for a real, with at most one point among them) running to the
// end of the field or to trailing blanks.
struct PlainNumber {
  bool plain = false;  // the field has this shape
  bool negative = false;
  std::uint64_t digits = 0;  // the digits as one integer
  int fraction_digits = -1;  // digits after the point; -1 without a point
};

inline PlainNumber plain_number(std::string_view text, bool point_allowed) {
  PlainNumber p;
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size && text[i] == ' ') ++i;
  if (i < size && (text[i] == '-' || text[i] == '+')) p.negative = text[i++] == '-';
  std::size_t ndigits = 0;
  for (; i < size; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      p.digits = p.digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++ndigits;
      if (p.fraction_digits >= 0) ++p.fraction_digits;
    } else if (c == '.' && point_allowed && p.fraction_digits < 0) {
      p.fraction_digits = 0;
    } else {
      break;
    }
  }
  while (i < size && text[i] == ' ') ++i;
  p.plain = i == size && ndigits > 0 && ndigits <= exact_digits;
  return p;
}

}  // namespace fixed_columns_detail

// A field of the plain shape read here, in line, without first copying it
// (the parameter files and PDB coordinates hold millions of them); false
// leaves any other field to parse_*_field, which reads this shape the same.
// For a real, the digits and the power of ten are exact doubles, so one
// division rounds the decimal once: the correctly rounded value.
inline bool plain_int_field(std::string_view text, std::int64_t& out) {
  const fixed_columns_detail::PlainNumber p = fixed_columns_detail::plain_number(text, false);
  if (!p.plain) return false;
  const auto value = static_cast<std::int64_t>(p.digits);
  out = p.negative ? -value : value;
  return true;
}

inline bool plain_real_field(std::string_view text, int decimals, double& out) {
  const fixed_columns_detail::PlainNumber p = fixed_columns_detail::plain_number(text, true);
  if (!p.plain) return false;
  const int power = p.fraction_digits >= 0 ? p.fraction_digits : decimals;
  if (power < 0 || power > fixed_columns_detail::max_exact_power) return false;
  const double value = static_cast<double>(p.digits) / fixed_columns_detail::powers_of_ten[power];
  out = p.negative ? -value : value;
  return true;
}

// read_int for a field of any shape.
bool read_int_general(std::string_view line, int first, int width, std::int32_t& out);

// Read a field of line by columns; false when invalid or (for read_int) when
// the value does not fit in 32 bits.
inline bool read_int(std::string_view line, int first, int width, std::int32_t& out) {
  std::int64_t v = 0;
  if (plain_int_field(column_field(line, first, width), v) && v >= INT32_MIN && v <= INT32_MAX) {
    out = static_cast<std::int32_t>(v);
    return true;
  }
  return read_int_general(line, first, width, out);
}

inline bool read_real(std::string_view line, int first, int width, int decimals, double& out) {
  const std::string_view field = column_field(line, first, width);
  return plain_real_field(field, decimals, out) || parse_real_field(field, decimals, out);
}

// Fixed-point field of `width` columns with `decimals` digits after the point,
// right-aligned, rounded to nearest. A value that does not fit prints as
// `width` asterisks; a zero before the point is dropped when that alone makes
// it fit (0.500 in 4 columns is .500). Not-a-number prints as NaN and the
// infinities as Infinity / -Infinity (Inf / -Inf when narrow).
std::string format_fixed(double value, int width, int decimals);

// Integer right-aligned in `width` columns; asterisks when too wide.
std::string format_int(std::int64_t value, int width);

// An integer as free-format output writes it: right-aligned in 12 columns
// (the first of which is always blank for 32-bit values).
std::string free_format_int(std::int64_t value);

}  // namespace cg
