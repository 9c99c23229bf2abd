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
#include <cstdint>
#include <string>
#include <string_view>

namespace cg {

// The text of columns first .. first+width-1 of line (1-based); shorter when
// the line ends early, empty when it ends before `first`.
std::string_view column_field(std::string_view line, int first, int width);

// Parse the text of one field. Return false when it is not a valid field of
// its kind (out holds 0 then).
bool parse_int_field(std::string_view text, std::int64_t& out);
bool parse_real_field(std::string_view text, int decimals, double& out);

// Read a field of line by columns; false when invalid or (for read_int) when
// the value does not fit in 32 bits.
bool read_int(std::string_view line, int first, int width, std::int32_t& out);
bool read_real(std::string_view line, int first, int width, int decimals, double& out);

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

// Name padded with blanks or cut to exactly `width` characters.
std::string pad_right(std::string_view text, int width);

}  // namespace cg
