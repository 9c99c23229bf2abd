#include "io/pdb_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "core/errors.hpp"
#include "core/fixed_columns.hpp"
#include "io/pdb_name.hpp"

namespace cg {
namespace {

// ATOM record columns (1-based) that the reader uses.
constexpr int record_width = 80;  // columns after 80 are ignored
constexpr int col_atom_name = 14;  // 14-16: the atom name without PDB column 13
constexpr int col_alt_loc = 17;
constexpr int col_res_name = 18;  // 18-20
constexpr int col_res_number = 23;  // 23-26
constexpr int width_res_number = 4;
constexpr int col_insertion = 27;
constexpr int col_x = 31;  // x 31-38, y 39-46, z 47-54
constexpr int width_coordinate = 8;
constexpr int implied_decimals = 3;  // 12345 without a point reads 12.345

using Name3 = std::array<char, 3>;

// Three columns from `first`, blank-padded when the line ends early.
Name3 name_field(std::string_view line, int first) {
  Name3 name{' ', ' ', ' '};
  const std::string_view text = column_field(line, first, 3);
  std::copy(text.begin(), text.end(), name.begin());
  return name;
}

std::string_view view(const Name3& name) { return {name.data(), name.size()}; }

char column(std::string_view line, int c) {
  return static_cast<std::size_t>(c) <= line.size() ? line[static_cast<std::size_t>(c) - 1] : ' ';
}

// Four atom names that some programs write for the amide groups of Asn and
// Gln (A for "either N or O") and the names under which they are stored.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> amide_renames{{
    {"AD1", "OD1"}, {"AD2", "ND2"}, {"AE1", "OE1"}, {"AE2", "NE2"}}};

void rename_amide(Name3& name) {
  for (const auto& [from, to] : amide_renames)
    if (view(name) == from) {
      std::copy(to.begin(), to.end(), name.begin());
      return;
    }
}

// Atoms that have no slot but are dropped without a report: the terminal
// oxygen, and the pseudo-atoms (Q) and deuterium/hydrogen names shifted one
// column (D) that NMR files carry.
bool skipped_silently(const Name3& name) {
  return view(name) == "OXT" || name[0] == 'Q' || name[0] == 'D';
}

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

std::string system_message() { return std::generic_category().message(errno); }

// The file's bytes, read in one go where the size is known (a batch run
// opens many small files: one buffer and few system calls per file).
struct FileText {
  std::unique_ptr<char[]> data;  // left uninitialised beyond `size`
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

FileText read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError("cannot open PDB file \"" + path + "\": " + system_message());
  const FileCloser closer{fd};
  // A regular file is read to the size it has now: one read call in the
  // usual case. Anything else (a pipe, a file that reports size 0) is read
  // until end of file, the buffer growing as needed.
  struct stat info {};
  std::size_t known_size = 0;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    known_size = static_cast<std::size_t>(info.st_size);
  std::size_t capacity = known_size > 0 ? known_size : 65536;
  FileText text{std::unique_ptr<char[]>(new char[capacity]), 0};
  for (;;) {
    if (known_size > 0 && text.size == known_size) break;
    if (text.size == capacity) {
      const std::size_t larger = 2 * capacity;
      std::unique_ptr<char[]> grown(new char[larger]);
      std::copy(text.data.get(), text.data.get() + text.size, grown.get());
      text.data = std::move(grown);
      capacity = larger;
    }
    const ssize_t got = ::read(fd, text.data.get() + text.size, capacity - text.size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw InputError("cannot read PDB file \"" + path + "\": " + system_message());
    }
    text.size += static_cast<std::size_t>(got);
  }
  return text;
}

// Coordinates are nearly always written as [blanks][-]digits.digits; those
// are converted here without the general field reader: m / 10^k of the
// exact integers m and 10^k is the correctly rounded value of the decimal,
// the same double the general reader gives. Anything else (blanks inside,
// no point, exponents, invalid text) goes to the general reader.
bool read_coordinate(std::string_view line, int first, double& out) {
  static constexpr std::array<double, width_coordinate + 1> powers_of_ten{
      1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const std::string_view f = column_field(line, first, width_coordinate);
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  const bool negative = i < f.size() && f[i] == '-';
  if (negative) ++i;
  std::int64_t mantissa = 0;
  int digits = 0;
  int fraction_digits = -1;  // -1 until the point is met
  for (; i < f.size(); ++i) {
    const char c = f[i];
    if (c >= '0' && c <= '9') {
      mantissa = 10 * mantissa + (c - '0');
      ++digits;
      if (fraction_digits >= 0) ++fraction_digits;
    } else if (c == '.' && fraction_digits < 0) {
      fraction_digits = 0;
    } else {
      break;
    }
  }
  if (i != f.size() || digits == 0 || fraction_digits < 0)
    return read_real(line, first, width_coordinate, implied_decimals, out);
  const double value = static_cast<double>(mantissa) / powers_of_ten[fraction_digits];
  out = negative ? -value : value;
  return true;
}

void report_unknown_atom(std::ostream& messages, const Name3& residue_name, const Name3& atom_name,
                         int res_type) {
  messages << " unknown atom type in residue " << view(residue_name) << " : " << view(atom_name)
           << '\n'
           << free_format_int(res_type) << '\n';
}

}  // namespace

ImportStatus import_pdb(int capacity, std::string_view name, ResidueArray& residues,
                        std::ostream& messages) {
  const std::string path(pdb_file_name(name));
  const FileText file = read_whole_file(path);
  return import_pdb_text(capacity, file.view(), path, residues, messages);
}

ImportStatus import_pdb_text(int capacity, std::string_view text, std::string_view path,
                             ResidueArray& residues, std::ostream& messages,
                             const PdbTextOptions& options) {

  // Never write past the array, whatever capacity the caller claims.
  const int limit = std::clamp(capacity, 0, residues.capacity());
  ImportStatus status;
  int& n = status.n;
  long stored = 0;  // atoms stored so far in this file
  std::int32_t current_number = 0;
  char current_insertion = ' ';
  char chosen_alt_loc = ' ';

  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t stop = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line(text.data() + start, stop - start);
    start = stop + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // DOS line ends
    if (line.size() > record_width) line = line.substr(0, record_width);

    if (line.starts_with("ENDMDL")) break;  // only the first model is read
    if (!line.starts_with("ATOM")) continue;
    const Name3 residue_name = name_field(line, col_res_name);
    if (n == 0 && view(residue_name) == "ACE") continue;  // acetyl cap before the chain
    Name3 atom_name = name_field(line, col_atom_name);
    if (atom_name[0] == 'H') continue;  // hydrogens

    std::int32_t number = 0;
    Vec3 position{};
    if (!read_int(line, col_res_number, width_res_number, number) ||
        !read_coordinate(line, col_x, position[0]) ||
        !read_coordinate(line, col_x + width_coordinate, position[1]) ||
        !read_coordinate(line, col_x + 2 * width_coordinate, position[2])) {
      if (options.located)
        messages << path << ": " << options.position << ' ' << line_number << ": ";
      else
        messages << " warning: " << path << " line " << line_number << ": ";
      messages << "residue number or coordinates not a number, ATOM record skipped\n";
      continue;
    }

    // Residue boundary: chains are told apart only by number, insertion code
    // or type; until an atom is stored every line starts a residue.
    const char insertion = column(line, col_insertion);
    const int t = residue_type_code(view(residue_name));
    if (stored == 0 || number != current_number || insertion != current_insertion ||
        t != residues(n).res_type) {
      if (n == limit) {
        status.over_capacity = true;
        break;
      }
      ++n;
      Residue& r = residues(n);
      r.res_type = t;
      for (int k = 1; k <= max_slots; ++k) r.atom(k)[0] = missing;
      current_number = number;
      current_insertion = insertion;
      if (options.residue_lines) options.residue_lines->push_back(line_number);
      chosen_alt_loc = ' ';
    }

    // Of the alternate conformers only the first met in the residue is kept;
    // atoms without an indicator always are.
    const char alt_loc = column(line, col_alt_loc);
    if (chosen_alt_loc == ' ' && alt_loc != ' ') chosen_alt_loc = alt_loc;
    if (alt_loc != ' ' && alt_loc != chosen_alt_loc) continue;

    rename_amide(atom_name);
    // A blank name would match an unused slot; it names no atom.
    const int k = view(atom_name) == "   " ? 0 : slot_of(view(atom_name), t);
    if (k != 0) {
      residues(n).atom(k) = position;
      ++stored;
      continue;
    }
    if (skipped_silently(atom_name)) continue;
    // Four-character hydrogen names start in column 13 ("HG12"): hydrogens
    // too, so not reported in the located form.
    const char column_13 = column(line, col_atom_name - 1);
    if (options.located && (column_13 == 'H' || column_13 == 'D')) continue;
    if (options.located)
      messages << path << ": " << options.position << ' ' << line_number << ": unknown atom "
               << view(atom_name) << " in residue " << view(residue_name) << ", atom skipped\n";
    else
      report_unknown_atom(messages, residue_name, atom_name, residues(n).res_type);
  }
  return status;
}

}  // namespace cg
