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
#include "core/input_file.hpp"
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

// A coordinate field that holds nothing (blank, or cut off by the end of the
// line) is a record that lost its number, not a zero.
enum class Coordinate { number, empty, invalid };

Coordinate read_coordinate(std::string_view line, int first, double& out) {
  if (!read_real(line, first, width_coordinate, implied_decimals, out)) return Coordinate::invalid;
  // Only a field that reads 0 can be one that holds nothing.
  if (out == 0.0 && column_field(line, first, width_coordinate).find_first_not_of(" \t") == std::string_view::npos)
    return Coordinate::empty;
  return Coordinate::number;
}

void report_unknown_atom(std::ostream& messages, const Name3& residue_name, const Name3& atom_name,
                         int res_type) {
  messages << " unknown atom type in residue " << view(residue_name) << " : " << view(atom_name)
           << '\n'
           << free_format_int(res_type) << '\n';
}


// The reader's state over one file: lines go in one at a time, in order.
class PdbLines {
 public:
  PdbLines(int max_residues, std::string_view label, Structure& residues, std::ostream& messages,
           const PdbTextOptions& options)
      : residues_(residues),
        messages_(messages),
        label_(label),
        limits_(options.limits),
        options_(options),
        limit_(max_residues) {
    residues_.clear();
  }

  // Takes one line (without its '\n'); false once reading is over (end of
  // the first model, a residue past the limit, or the structure refused).
  bool take(std::string_view line);

  // Called for each block of bytes before its lines are taken: refuses the
  // structure once the file is larger than the limit.
  bool count_bytes(std::size_t bytes) {
    bytes_ += bytes;
    if (bytes_ <= limits_.max_structure_bytes) return true;
    refuse("larger than " + std::to_string(limits_.max_structure_bytes) + " bytes");
    return false;
  }

  // Counting starts again from zero (after a check of the whole size).
  void restart_count() { bytes_ = 0; }

  // A line longer than the limit is refused (reading ends there).
  void refuse_long_line() {
    refuse("line " + std::to_string(line_number_ + 1) + " longer than " +
           std::to_string(limits_.max_line_bytes) + " bytes");
  }

  const ImportStatus& status() const { return status_; }
  std::size_t max_line() const { return limits_.max_line_bytes; }

 private:
  void refuse(std::string why) { status_.refused = label_ + ": " + why; }
  // Starts a report about the current line: " warning: FILE line N: ", or
  // "FILE: POSITION N: " in the located form.
  std::ostream& warn_line() {
    if (options_.located)
      return messages_ << label_ << ": " << options_.position << ' ' << line_number_ << ": ";
    return messages_ << " warning: " << label_ << " line " << line_number_ << ": ";
  }

  Structure& residues_;
  std::ostream& messages_;
  std::string label_;
  ReadLimits limits_;
  const PdbTextOptions& options_;
  int limit_;  // most residues stored (0 or less: no limit)
  ImportStatus status_;
  std::uint64_t bytes_ = 0;
  long stored_ = 0;  // atoms stored so far in this file
  std::int32_t current_number_ = 0;
  char current_insertion_ = ' ';
  char chosen_alt_loc_ = ' ';
  std::size_t line_number_ = 0;
  // The last residue name looked up and its type (a true pair from the start).
  Name3 last_residue_name_{' ', ' ', ' '};
  int last_residue_type_ = residue_type_code("   ");
};

bool PdbLines::take(std::string_view line) {
  ++line_number_;
  int& n = status_.n;
  if (line.size() > limits_.max_line_bytes) {
    --line_number_;
    refuse_long_line();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // DOS line ends
  if (line.size() > record_width) line = line.substr(0, record_width);

  if (line.starts_with("ENDMDL")) return false;  // only the first model is read
  if (!line.starts_with("ATOM")) return true;
  const Name3 residue_name = name_field(line, col_res_name);
  if (n == 0 && view(residue_name) == "ACE") return true;  // acetyl cap before the chain
  Name3 atom_name = name_field(line, col_atom_name);
  if (atom_name[0] == 'H') return true;  // hydrogens

  std::int32_t number = 0;
  Vec3 position{};
  bool valid = read_int(line, col_res_number, width_res_number, number);
  bool empty = false;
  for (int k = 0; k < 3 && valid; ++k) {
    const Coordinate c = read_coordinate(line, col_x + k * width_coordinate, position[k]);
    valid = c != Coordinate::invalid;
    empty = empty || c == Coordinate::empty;
  }
  if (!valid) {
    warn_line() << "residue number or coordinates not a number, ATOM record skipped\n";
    return true;
  }
  if (empty) {
    warn_line() << "coordinate field empty or cut short, ATOM record skipped\n";
    return true;
  }

  // Residue boundary: chains are told apart only by number, insertion code
  // or type; until an atom is stored every line starts a residue.
  const char insertion = column(line, col_insertion);
  // The records of a residue repeat its name: its type is looked up once.
  if (residue_name != last_residue_name_) {
    last_residue_name_ = residue_name;
    last_residue_type_ = residue_type_code(view(residue_name));
  }
  const int t = last_residue_type_;
  if (stored_ == 0 || number != current_number_ || insertion != current_insertion_ ||
      t != residues_(n).res_type) {
    if (limit_ > 0 && n >= limit_) {
      status_.over_capacity = true;
      return false;
    }
    Residue& r = residues_.add();
    n = residues_.size();
    r.res_type = t;
    for (int k = 1; k <= max_slots; ++k) r.atom(k)[0] = missing;
    current_number_ = number;
    current_insertion_ = insertion;
    if (options_.residue_lines) options_.residue_lines->push_back(line_number_);
    chosen_alt_loc_ = ' ';
  }

  // Of the alternate conformers only the first met in the residue is kept;
  // atoms without an indicator always are.
  const char alt_loc = column(line, col_alt_loc);
  if (chosen_alt_loc_ == ' ' && alt_loc != ' ') chosen_alt_loc_ = alt_loc;
  if (alt_loc != ' ' && alt_loc != chosen_alt_loc_) return true;

  rename_amide(atom_name);
  // A blank name would match an unused slot; it names no atom.
  const int k = view(atom_name) == "   " ? 0 : slot_of(view(atom_name), t);
  if (k != 0) {
    residues_(n).atom(k) = position;
    ++stored_;
    return true;
  }
  if (skipped_silently(atom_name)) return true;
  if (!options_.located) {
    report_unknown_atom(messages_, residue_name, atom_name, residues_(n).res_type);
    return true;
  }
  // Four-character hydrogen names start in column 13 ("HG12"): hydrogens
  // too, so not reported in the located form.
  const char column_13 = column(line, col_atom_name - 1);
  if (column_13 != 'H' && column_13 != 'D')
    warn_line() << "unknown atom " << view(atom_name) << " in residue " << view(residue_name)
                << ", atom skipped\n";
  return true;
}

// Feeds the lines of `text` to `reader`; `pending` holds the start of a line
// that the previous block cut (a final line without '\n' is fed by the
// caller). False when reading is over.
bool take_block(PdbLines& reader, std::string_view text, std::string& pending) {
  if (!reader.count_bytes(text.size())) return false;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      if (pending.size() + text.size() > reader.max_line()) {
        reader.refuse_long_line();
        return false;
      }
      pending.append(text);
      return true;
    }
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    if (!pending.empty()) {
      if (pending.size() + line.size() > reader.max_line()) {
        reader.refuse_long_line();
        return false;
      }
      pending.append(line);
      line = pending;
    }
    const bool more = reader.take(line);
    pending.clear();
    if (!more) return false;
  }
  return true;
}

}  // namespace

ImportStatus import_pdb_text(int max_residues, std::string_view text, std::string_view label,
                             Structure& residues, std::ostream& messages,
                             const PdbTextOptions& options) {
  PdbLines reader(max_residues, label, residues, messages, options);
  std::string pending;
  if (take_block(reader, text, pending) && !pending.empty()) reader.take(pending);
  return reader.status();
}

ImportStatus import_pdb(int max_residues, std::string_view name, Structure& residues,
                        std::ostream& messages, const ReadLimits& limits) {
  const std::string path(pdb_file_name(name));
  const InputFile file(path, "PDB file");
  const PdbTextOptions options{.limits = limits};
  PdbLines reader(max_residues, path, residues, messages, options);
  // A file already over the limit is refused unread.
  if (!reader.count_bytes(file.size())) return reader.status();
  reader.restart_count();
  std::string pending;
  std::unique_ptr<char[]> block(new char[input_block_bytes]);
  for (;;) {
    const std::size_t got = file.read(block.get(), input_block_bytes);
    if (got == 0) {
      if (!pending.empty()) reader.take(pending);
      break;
    }
    if (!take_block(reader, {block.get(), got}, pending)) break;
  }
  return reader.status();
}

ImportStatus import_pdb(int max_residues, std::string_view name, Structure& residues,
                        std::ostream& messages) {
  return import_pdb(max_residues, name, residues, messages, ReadLimits{});
}

}  // namespace cg
