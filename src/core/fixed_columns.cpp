#include "core/fixed_columns.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace cg {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

using fixed_columns_detail::exact_digits;
using fixed_columns_detail::max_exact_power;
using fixed_columns_detail::powers_of_ten;

// Blanks (and tabs, which some editors leave in hand-written files) are ignored.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Fields are short; the blank-free text is kept in a small buffer on the
// stack so that reading a large file makes no allocation per field.
struct Compact {
  char buf[128];
  std::size_t len = 0;
  bool overflow = false;
  explicit Compact(std::string_view text) {
    for (char c : text) {
      if (is_blank(c)) continue;
      if (len == sizeof buf) {
        overflow = true;
        return;
      }
      buf[len++] = c;
    }
  }
  std::string_view view() const { return {buf, len}; }
};

}  // namespace

bool parse_int_field(std::string_view text, std::int64_t& out) {
  out = 0;
  if (plain_int_field(text, out)) return true;
  const Compact compact(text);
  if (compact.overflow) return false;
  const std::string_view s = compact.view();
  if (s.empty()) return true;
  std::size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return false;
    value = value * 10 + (s[i] - '0');
  }
  out = negative ? -value : value;
  return true;
}

bool parse_real_field(std::string_view text, int decimals, double& out) {
  out = 0.0;
  if (plain_real_field(text, decimals, out)) return true;
  const Compact compact(text);
  if (compact.overflow) return false;
  const std::string_view s = compact.view();
  if (s.empty()) return true;
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  // The number handed to from_chars: mantissa digits without the point, then
  // the decimal exponent (at most 128 digits + "e" + a short exponent).
  char number[160];
  std::size_t ndigits = 0;
  int fraction_digits = 0;
  bool point = false;
  std::uint64_t mantissa = 0;  // the digits as an integer while there are few enough
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      number[ndigits++] = c;
      if (ndigits <= exact_digits) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (point) ++fraction_digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (ndigits == 0) return false;
  std::int64_t exponent = 0;
  if (i < s.size()) {
    const char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') ++i;
    else if (c != '+' && c != '-') return false;
    std::int64_t e = 0;
    if (i >= s.size() || !parse_int_field(s.substr(i), e)) return false;
    if (e > 100000 || e < -100000) return false;
    exponent = e;
  }
  // Without a written point the last `decimals` digits are the fraction.
  const std::int64_t scale = point ? -fraction_digits : -decimals;
  const std::int64_t power = exponent + scale;
  if (ndigits <= exact_digits && power >= -max_exact_power && power <= max_exact_power) {
    // Both the digits and the power of ten are exact doubles, so one
    // multiplication or division rounds the exact value once: the correctly
    // rounded result, the same double as the general path gives, without it.
    const double m = static_cast<double>(mantissa);
    const double value = power >= 0 ? m * powers_of_ten[power] : m / powers_of_ten[-power];
    out = negative ? -value : value;
    return true;
  }
  number[ndigits] = 'e';
  const auto [exp_end, exp_ec] =
      std::to_chars(number + ndigits + 1, number + sizeof number, exponent + scale);
  if (exp_ec != std::errc()) return false;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(number, exp_end, value);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not a representable field.
    if (exponent + scale + static_cast<std::int64_t>(ndigits) > 0) return false;
    value = 0.0;
  } else if (ec != std::errc() || ptr != exp_end) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

bool read_int_general(std::string_view line, int first, int width, std::int32_t& out) {
  std::int64_t v = 0;
  out = 0;
  if (!parse_int_field(column_field(line, first, width), v)) return false;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

namespace {

std::string right_align(const std::string& s, int width) {
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

}  // namespace

std::string format_fixed(double value, int width, int decimals) {
  if (std::isnan(value)) return right_align("NaN", width);
  if (std::isinf(value)) {
    std::string s = value < 0 ? "-Infinity" : "Infinity";
    if (static_cast<int>(s.size()) > width) s = value < 0 ? "-Inf" : "Inf";
    return right_align(s, width);
  }
  char buf[512];
  const int len = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s(buf, len > 0 && len < static_cast<int>(sizeof buf) ? static_cast<std::size_t>(len) : 0);
  if (s.empty()) return std::string(static_cast<std::size_t>(width), '*');
  if (static_cast<int>(s.size()) == width + 1) {
    // An optional zero before the point is dropped when that makes it fit.
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  }
  return right_align(s, width);
}

std::string format_int(std::int64_t value, int width) {
  return right_align(std::to_string(value), width);
}

std::string free_format_int(std::int64_t value) { return format_int(value, 12); }

}  // namespace cg
