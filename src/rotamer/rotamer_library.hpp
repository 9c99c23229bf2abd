// Rotamer library conversion: reading the text backbone-dependent rotamer
// library, keeping the most probable rotamers of every (phi, psi) bin, and the
// framed little-endian records of the binary file "rotamer".
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

// One rotamer: one line of the text library, and one record of the rotamer
// file (whose name, phi and psi are those of the group that wrote it).
struct RotamerRecord {
  std::array<char, 3> res_name{' ', ' ', ' '};
  std::int32_t phi = 0;  // degrees
  std::int32_t psi = 0;  // degrees
  double probability = 0.0;
  std::array<double, 4> chi{};            // mean chi1..chi4, degrees
  std::array<double, 4> dev_chi{};        // standard deviations of chi1..chi4, degrees
  std::array<std::int32_t, 4> chi_ind{};  // rotamer indices r1..r4

  friend bool operator==(const RotamerRecord&, const RotamerRecord&) = default;
};

// Cut-off of a bin: a line whose own probability is below the first limit,
// once the running sum (with that line) is above the second, closes the bin.
// Both are single-precision values widened to double (0.005f and 0.995f).
inline constexpr double rotamer_probability_limit = 0.004999999888241291;
inline constexpr double rotamer_cumulative_limit = 0.9950000047683716;
static_assert(rotamer_probability_limit == static_cast<double>(0.005f));
static_assert(rotamer_cumulative_limit == static_cast<double>(0.995f));

// A record holds 99 bytes of data framed by its length before and after.
inline constexpr std::int32_t rotamer_record_data_bytes = 3 + 4 + 4 + 8 + 4 * 8 + 4 * 8 + 4 * 4;
inline constexpr std::size_t rotamer_record_bytes = 4 + rotamer_record_data_bytes + 4;
static_assert(rotamer_record_data_bytes == 99 && rotamer_record_bytes == 107);

// The name of the rotamer file, in the working directory.
inline constexpr const char* rotamer_file_name = "rotamer";

// Read the fields of one library line (1-based columns; a short line reads as
// if padded with blanks). On an unreadable numeric field returns false and
// sets `bad_field` to a description of its columns.
bool read_rotamer_line(std::string_view line, RotamerRecord& out, std::string& bad_field);

// Bin of a (phi, psi) pair in degrees: 10-degree steps from -180 to 180 give
// 37 x 37 bins numbered from 1; division truncates towards zero, so -180 and
// -171 share a bin and 180 has its own.
int rotamer_bin(std::int32_t phi, std::int32_t psi);

// State of the selection over one pass of the library: the group being
// collected (a run of consecutive lines of one bin) and whether its bin is
// still open. A group may hold any number of rotamers.
struct RotamerSelection {
  bool has_bin = false;  // false until the first line
  int current_bin = 0;
  bool collecting = false;
  std::array<char, 3> res_temp0{' ', ' ',
                                ' '};  // name, phi and psi of the line that opened the group
  std::int32_t phi0 = 0;
  std::int32_t psi0 = 0;
  double cumulative = 0.0;
  std::vector<RotamerRecord> group;
};

// Take one library line; the records of a group that it completes (the
// previous bin at a change of bin, or this bin at its cut-off) are appended
// to `written` in input order.
void select_rotamer(RotamerSelection& sel, const RotamerRecord& line,
                    std::vector<RotamerRecord>& written);

// End of the library: an open group is written with the name, phi and psi it
// was opened with.
void finish_rotamer_selection(RotamerSelection& sel, std::vector<RotamerRecord>& written);

// True for a line with nothing but blanks, which holds no rotamer and is skipped.
bool is_blank_rotamer_line(std::string_view line);

// Ranges a library line must keep to: phi and psi -180 to 180 degrees (the
// bins cover nothing else), a probability 0 to 1, chi means -180 to 360
// degrees (either convention of writing an angle), deviations 0 to 180.
inline constexpr double rotamer_max_backbone_angle = 180.0;
inline constexpr double rotamer_min_chi = -180.0;
inline constexpr double rotamer_max_chi = 360.0;
inline constexpr double rotamer_max_chi_deviation = 180.0;

// Why a readable line holds no usable rotamer: no probability (a line cut
// after the name or the angles), a residue name that is none of the twenty,
// or a value out of its range. Empty when the line is usable.
std::string unusable_rotamer(std::string_view line, const RotamerRecord& rec);

// Feed one line of a library (line_number from 1, for messages). Throws
// InputError naming `source` and the line when a numeric field is unreadable;
// a readable line that holds no usable rotamer is skipped with a warning
// naming `source` and the line on `warnings`.
void add_library_line(RotamerSelection& sel, std::string_view line, std::string_view source,
                      long line_number, std::vector<RotamerRecord>& written,
                      std::ostream& warnings);

// The records kept from a whole library held in memory (lines end with "\n";
// a final line without one counts).
std::vector<RotamerRecord> select_rotamers(std::string_view text, std::string_view source,
                                           std::ostream& warnings);

// A library line longer than this is not a library line (they are 107
// characters); reading stops there instead of gathering it.
inline constexpr std::size_t rotamer_max_line_bytes = 4096;

// The 107 bytes of a record: length 99, data, length 99, all little-endian
// whatever the host's byte order.
std::array<unsigned char, rotamer_record_bytes> encode_rotamer_record(const RotamerRecord& rec);

// Decode the records of a rotamer file's contents; false when the size is not
// a whole number of records or a frame is not 99.
bool decode_rotamer_records(std::string_view bytes, std::vector<RotamerRecord>& out);

// Convert the library at `library_path` into the rotamer file at
// `output_path`: the records go to a new temporary file beside the output,
// which replaces it only when the whole library was read and written, so a
// failed run leaves no partial file and an existing file untouched (and a
// run ended by a signal neither, once rotprep has armed remove_on_signal).
// Throws InputError (messages name `library_name` and the line) on failure,
// and when the library is not a regular file or has a line over
// rotamer_max_line_bytes. Skipped lines are reported on `warnings`.
void convert_rotamer_library(const std::string& library_path, std::string_view library_name,
                             const std::string& output_path, std::ostream& warnings);

// The library name of a command-line argument: the argument without its
// trailing blanks (empty for a missing or blank argument).
std::string rotamer_library_name(std::string_view argument);

// The path a library name is opened at: below the working directory when the
// name is relative, as given when it is absolute.
std::string rotamer_library_path(std::string_view name);

}  // namespace cg
