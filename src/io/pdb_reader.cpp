#include "io/pdb_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "core/fixed_columns.hpp"
#include "core/text_fields.hpp"
#include "io/residue_assembly.hpp"
#include "io/structure_file.hpp"

namespace cg {
namespace {

// Record columns (1-based) that the reader uses.
constexpr std::size_t record_width = 80;  // columns after 80 are ignored
constexpr int col_atom_name = 13;         // 13-16
constexpr int col_alt_loc = 17;
constexpr int col_res_name = 18;  // 18-20
constexpr int col_chain = 22;
constexpr int col_res_number = 23;  // 23-26
constexpr int width_res_number = 4;
constexpr int col_insertion = 27;
constexpr int col_x = 31;  // x 31-38, y 39-46, z 47-54
constexpr int width_coordinate = 8;
constexpr int implied_decimals = 3;  // 12345 without a point reads 12.345
constexpr std::size_t col_model_serial = 11;  // MODEL serial, 11-14 (read to the line end)

char column(std::string_view line, int c) {
  return static_cast<std::size_t>(c) <= line.size() ? line[static_cast<std::size_t>(c) - 1] : ' ';
}

// Copies `N` columns from `first` into a blank-padded array.
template <std::size_t N>
void copy_columns(std::string_view line, int first, std::array<char, N>& to) {
  to.fill(' ');
  const std::string_view text = column_field(line, first, static_cast<int>(N));
  std::copy(text.begin(), text.end(), to.begin());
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

bool digit(char c) { return c >= '0' && c <= '9'; }

// The coordinate field as nearly every writer fills it ("%8.3f": blanks, a
// sign, digits, the point in the fifth column, three decimals), read in
// place: the same digits over the same power of ten as the general reading,
// so the same correctly rounded value. False for any other shape, which the
// general reading then takes.
bool read_plain_coordinate(const char* f, double& out) {
  if (f[4] != '.' || !digit(f[5]) || !digit(f[6]) || !digit(f[7])) return false;
  int i = 0;
  while (i < 4 && f[i] == ' ') ++i;
  bool negative = false;
  if (i < 4 && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
  std::uint64_t digits = 0;
  for (; i < 4; ++i) {
    if (!digit(f[i])) return false;
    digits = digits * 10 + static_cast<std::uint64_t>(f[i] - '0');
  }
  digits = digits * 1000 + static_cast<std::uint64_t>((f[5] - '0') * 100 + (f[6] - '0') * 10 + (f[7] - '0'));
  const double value = static_cast<double>(digits) / 1000.0;
  out = negative ? -value : value;
  return true;
}

// Reads the numbers of an atom record; the fault says which could not be.
RecordFault read_numbers(std::string_view line, AtomRecord& a) {
  if (!read_int(line, col_res_number, width_res_number, a.number)) return RecordFault::not_a_number;
  if (line.size() >= static_cast<std::size_t>(col_x - 1 + 3 * width_coordinate)) {
    const char* x = line.data() + col_x - 1;
    if (read_plain_coordinate(x, a.position[0]) && read_plain_coordinate(x + width_coordinate, a.position[1]) &&
        read_plain_coordinate(x + 2 * width_coordinate, a.position[2]))
      return RecordFault::none;
  }
  bool empty = false;
  for (int k = 0; k < 3; ++k) {
    const Coordinate c = read_coordinate(line, col_x + k * width_coordinate, a.position[static_cast<std::size_t>(k)]);
    if (c == Coordinate::invalid) return RecordFault::not_a_number;
    empty = empty || c == Coordinate::empty;
  }
  return empty ? RecordFault::empty_coordinate : RecordFault::none;
}

// Chains by name, numbered in order of first appearance. Records of one
// chain come in runs, so the last chain asked for is tried first.
int chain_index(AtomRecords& out, std::string_view name, int& last) {
  if (last >= 0) {
    const std::string& held = out.chains[static_cast<std::size_t>(last)];
    if (held.size() == name.size() && (name.empty() || held[0] == name[0])) return last;
  }
  for (std::size_t c = 0; c < out.chains.size(); ++c)
    if (out.chains[c] == name) return last = static_cast<int>(c);
  out.chains.emplace_back(name);
  return last = static_cast<int>(out.chains.size()) - 1;
}

// An END record: "END" alone on its line (blanks after it allowed); ENDMDL
// is another record.
bool end_record(std::string_view line) {
  return line.starts_with("END") && line.substr(3).find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

void parse_pdb_records(std::string_view text, AtomRecords& out, const ReadLimits& limits,
                       bool first_model_only) {
  int model = 1;
  int number = 1;          // the number the current model carries
  bool numbered = false;   // the current model's number came from its MODEL record
  bool ended = false;      // an ENDMDL closed the current model
  bool model_listed = false;
  int last_chain = -1;
  // Chains whose TER record has been met in this model: a HETATM record of
  // such a chain is no part of it (a free amino acid after the chain, such as
  // a selenocysteine ligand, is not read as a residue).
  std::vector<int> terminated;
  // Chains (by index) with records in the current model, and whether an END
  // record came after them. Writers of trajectories (VMD, NAMD) put frames
  // one after another, each closed by END and none opened by MODEL: a chain
  // met again after END starts the next model. A chain not met before (files
  // of single chains joined with cat) goes on in the same model.
  std::vector<bool> in_model;
  bool after_end = false;
  std::uint32_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view line = text.substr(start, stop - start);
    start = stop + 1;
    ++line_number;
    if (line.size() > limits.max_line_bytes) {
      out.refused = out.path + ": line " + std::to_string(line_number) + " longer than " +
                    std::to_string(limits.max_line_bytes) + " bytes";
      return;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // DOS line ends
    if (line.size() > record_width) line = line.substr(0, record_width);

    const bool atom = line.starts_with("ATOM");
    const bool hetatm = !atom && line.starts_with("HETATM");
    if (!atom && !hetatm) {
      if (line.starts_with("ENDMDL")) {
        if (first_model_only) return;
        ended = true;
        terminated.clear();
      } else if (end_record(line)) {
        after_end = model_listed;
      } else if (line.starts_with("TER")) {
        if (!out.atoms.empty() && model_listed) terminated.push_back(out.atoms.back().chain);
      } else if (line.starts_with("MODEL")) {
        terminated.clear();
        // A MODEL record after atoms that no ENDMDL closed starts a model
        // too: the records of two models are never read as one.
        if (model_listed && !ended) {
          if (first_model_only) return;
          ended = true;
        }
        after_end = false;
        if (ended) {
          ++model;
          ended = false;
          model_listed = false;
        }
        const std::string_view serial =
            trim_blanks(line.size() >= col_model_serial ? line.substr(col_model_serial - 1) : std::string_view{});
        int value = 0;
        const auto [end, ec] = std::from_chars(serial.data(), serial.data() + serial.size(), value);
        number = ec == std::errc{} && end == serial.data() + serial.size() ? value : model;
        numbered = true;
      }
      continue;
    }
    if (after_end) {
      after_end = false;
      const char c = column(line, col_chain);
      const std::string_view chain = c == ' ' ? std::string_view{} : column_field(line, col_chain, 1);
      for (std::size_t k = 0; k < out.chains.size(); ++k)
        if (out.chains[k] == chain && k < in_model.size() && in_model[k]) {
          if (first_model_only) return;
          ended = true;
          terminated.clear();
        }
    }
    if (ended) {
      ++model;
      ended = false;
      numbered = false;
      model_listed = false;
    }
    if (!model_listed) {
      in_model.assign(out.chains.size(), false);
      out.model_numbers.push_back(numbered ? number : model);
      model_listed = true;
    }
    AtomRecord& a = out.atoms.emplace_back();
    a.source = line_number;
    // Models are counted among those that hold atoms: a MODEL ... ENDMDL
    // with none is no model of the file's.
    a.model = out.model_count();
    a.kind = atom ? RecordKind::polymer : RecordKind::hetero;
    if (line.size() >= static_cast<std::size_t>(col_insertion)) {
      // A whole record (nearly every one): the name fields read in place.
      const char* c = line.data();
      std::memcpy(a.atom_name.data(), c + col_atom_name - 1, a.atom_name.size());
      std::memcpy(a.residue_name.data(), c + col_res_name - 1, a.residue_name.size());
      a.alt_loc = c[col_alt_loc - 1];
      a.insertion = c[col_insertion - 1];
      const char chain = c[col_chain - 1];
      a.chain = chain_index(out, chain == ' ' ? std::string_view{} : std::string_view(c + col_chain - 1, 1), last_chain);
    } else {
      copy_columns(line, col_atom_name, a.atom_name);
      copy_columns(line, col_res_name, a.residue_name);
      a.alt_loc = column(line, col_alt_loc);
      a.insertion = column(line, col_insertion);
      a.chain = chain_index(out, trim_blanks(column_field(line, col_chain, 1)), last_chain);
    }
    if (in_model.size() <= static_cast<std::size_t>(a.chain)) in_model.resize(static_cast<std::size_t>(a.chain) + 1);
    in_model[static_cast<std::size_t>(a.chain)] = true;
    a.fault = read_numbers(line, a);
    const auto ended_chain = std::find(terminated.begin(), terminated.end(), a.chain);
    if (ended_chain != terminated.end()) {
      if (atom)
        terminated.erase(ended_chain);  // the chain goes on after all
      else
        a.kind = RecordKind::excluded;
    }
  }
}

namespace {

ImportStatus status_of(const AtomRecords& records, const ResidueAssembly& assembly) {
  ImportStatus status;
  status.n = assembly.stored();
  status.over_capacity = assembly.over_capacity;
  status.refused = records.refused;
  return status;
}

}  // namespace

ImportStatus import_pdb_text(int max_residues, std::string_view text, std::string_view label,
                             Structure& residues, std::ostream& messages,
                             const PdbTextOptions& options) {
  AtomRecords records;
  records.path = std::string(label);
  residues.clear();
  if (text.size() > options.limits.max_structure_bytes) {
    records.refused = records.path + ": larger than " +
                      std::to_string(options.limits.max_structure_bytes) + " bytes";
    return status_of(records, {});
  }
  parse_pdb_records(text, records, options.limits, true);
  if (!records.refused.empty()) return status_of(records, {});
  ResidueAssembly assembly;
  assemble_residues(records, {.model = 1, .chain = -1, .max_residues = max_residues}, residues, assembly);
  write_reader_notes(messages, records, assembly, options.located ? NoteStyle::located : NoteStyle::classic);
  if (options.residue_lines) {
    options.residue_lines->clear();
    for (std::uint32_t r : assembly.first_record) options.residue_lines->push_back(records.atoms[r].source);
  }
  return status_of(records, assembly);
}

ImportStatus import_pdb(int max_residues, std::string_view name, Structure& residues,
                        std::ostream& messages, const ReadLimits& limits) {
  residues.clear();
  const ResolvedName resolved = resolve_structure_name(name);
  if (!resolved.note.empty()) messages << " warning: " << resolved.note << '\n';
  AtomRecords records;
  read_structure(resolved.path, records,
                 {.limits = limits, .first_model_only = true});
  if (!records.refused.empty()) return status_of(records, {});
  ResidueAssembly assembly;
  assemble_residues(records, {.model = 1, .chain = -1, .max_residues = max_residues}, residues, assembly);
  write_reader_notes(messages, records, assembly, NoteStyle::classic);
  return status_of(records, assembly);
}

ImportStatus import_pdb(int max_residues, std::string_view name, Structure& residues,
                        std::ostream& messages) {
  return import_pdb(max_residues, name, residues, messages, ReadLimits{});
}

}  // namespace cg
