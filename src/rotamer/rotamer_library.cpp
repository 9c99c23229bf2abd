/*
 * Converts a fixed-column text rotamer library into a binary file of framed little-endian records.
 * read_rotamer_line parses a line and unusable_rotamer checks it. select_rotamer then groups
 * consecutive lines of one (phi, psi) bin and writes a group when its bin changes or its cut-off
 * is reached. RotamerSelection carries this state between lines, so lines must be fed in file
 * order and finish_rotamer_selection called once at the end. convert_rotamer_library streams the
 * library in 1 MiB blocks, buffers encoded records and renames a temporary file over the output
 * only after every write succeeded; decode_rotamer_records reverses encode_rotamer_record.
 */
#include "rotamer/rotamer_library.hpp"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/errors.hpp"
#include "core/fixed_columns.hpp"
#include "core/input_file.hpp"
#include "core/remove_on_signal.hpp"
#include "core/residue.hpp"

namespace cg {

namespace {

// Columns of the numeric fields of a library line (1-based, inclusive).
struct IntColumns {
  int first;
  int width;
};
struct RealColumns {
  int first;
  int width;
  int decimals;  // implied decimals when the field has no decimal point
};

constexpr IntColumns phi_columns{5, 5};
constexpr IntColumns psi_columns{10, 5};
// Rotamer indices r1..r4 occupy two columns each, 24 through 31, just before the probability field
// at 32.
constexpr std::array<IntColumns, 4> index_columns{{{24, 2}, {26, 2}, {28, 2}, {30, 2}}};
constexpr RealColumns probability_columns{32, 10, 6};
// The chi means end at column 73 and the deviations start at 76, so columns 74-75 are never read.
constexpr std::array<RealColumns, 4> chi_columns{{{42, 8, 1}, {50, 8, 1}, {58, 8, 1}, {66, 8, 1}}};
constexpr std::array<RealColumns, 4> dev_chi_columns{
    {{76, 8, 1}, {84, 8, 1}, {92, 8, 1}, {100, 8, 1}}};

// For example, phi {5, 5} gives "phi (columns 5-9)", the last column being first + width - 1.
std::string describe(const char* what, int first, int width) {
  return std::string(what) + " (columns " + std::to_string(first) + "-" +
         std::to_string(first + width - 1) + ")";
}

// Only the first failing field sets bad_field, because read_rotamer_line returns at once on a
// false result.
bool read_int_field(std::string_view line, IntColumns c, const char* what, std::int32_t& out,
                    std::string& bad_field) {
  if (read_int(line, c.first, c.width, out)) return true;
  bad_field = describe(what, c.first, c.width);
  return false;
}

bool read_real_field(std::string_view line, RealColumns c, const char* what, double& out,
                     std::string& bad_field) {
  if (read_real(line, c.first, c.width, c.decimals, out)) return true;
  bad_field = describe(what, c.first, c.width);
  return false;
}

// Append the records of a finished group, all carrying the given name, phi and psi.
void write_group(const std::vector<RotamerRecord>& group, const std::array<char, 3>& res_name,
                 std::int32_t phi, std::int32_t psi, std::vector<RotamerRecord>& written) {
  // rec is a copy, so the stored group keeps its own values while each written record takes the
  // given name, phi and psi.
  for (RotamerRecord rec : group) {
    rec.res_name = res_name;
    rec.phi = phi;
    rec.psi = psi;
    written.push_back(rec);
  }
}

// Little-endian fields, byte by byte, independent of the host's byte order.
void put_u32(unsigned char*& p, std::uint32_t v) {
  // Least significant byte first: 99 (0x63) becomes 63 00 00 00 on every host.
  for (int i = 0; i < 4; ++i) *p++ = static_cast<unsigned char>(v >> (8 * i));
}
void put_u64(unsigned char*& p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) *p++ = static_cast<unsigned char>(v >> (8 * i));
}
void put_i32(unsigned char*& p, std::int32_t v) { put_u32(p, static_cast<std::uint32_t>(v)); }
// bit_cast keeps the exact bit pattern, so a double survives encode and decode unchanged,
// including NaN payloads and signed zero.
void put_f64(unsigned char*& p, double v) { put_u64(p, std::bit_cast<std::uint64_t>(v)); }

std::uint32_t get_u32(const unsigned char*& p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(*p++) << (8 * i);
  return v;
}
std::uint64_t get_u64(const unsigned char*& p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(*p++) << (8 * i);
  return v;
}
std::int32_t get_i32(const unsigned char*& p) { return static_cast<std::int32_t>(get_u32(p)); }
double get_f64(const unsigned char*& p) { return std::bit_cast<double>(get_u64(p)); }

std::string system_error_text(int err) { return std::strerror(err); }

// A name in double quotes, for messages.
std::string quote(std::string_view name) {
  std::string q(1, '"');
  q += name;
  q += '"';
  return q;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A new, empty file beside `target` that no other run uses ("x": fails when
// the name exists); created with the usual permissions less the umask.
FilePtr create_temporary_beside(const std::string& target, std::string& temp_path) {
  // A bare file name has an empty parent path, so candidates are created in the working directory
  // and the message shows ".".
  const std::filesystem::path dir = std::filesystem::path(target).parent_path();
  // The candidate is the dotted target name plus pid and attempt, e.g. ".rotamer.1234-0.tmp" for
  // pid 1234.
  std::string stem(1, '.');
  stem += std::filesystem::path(target).filename().string();
  stem += '.';
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        (dir / (stem + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp"))
            .string();
    FilePtr f(std::fopen(candidate.c_str(), "wbx"));
    if (f) {
      temp_path = candidate;  // only a file this run created is ever removed
      return f;
    }
    // Only a name collision moves on to the next attempt; any other failure ends the loop after
    // the first try.
    if (errno != EEXIST) break;
  }
  // errno is saved before the message is built, since the string operations may change it.
  const int err = errno;
  throw InputError("cannot create the rotamer file in " + quote(dir.empty() ? "." : dir.string()) +
                   ": " + system_error_text(err));
}

// Removes the temporary file unless the run succeeded; while it exists, a
// signal that ends the program removes it too (when rotprep armed that).
struct TemporaryFile {
  std::string path;
  bool keep = false;
  // Arms removal on signal as soon as the path is known, so an interrupted run leaves no temporary
  // file.
  void set(const std::string& p) {
    path = p;
    remove_on_signal(path);
  }
  ~TemporaryFile() {
    // Disarms before removing or keeping the file, so the signal handler is not left holding this
    // path.
    remove_on_signal({});
    if (!keep && !path.empty()) std::remove(path.c_str());
  }
};

// One of the twenty names (residue_type_code takes any other for glycine).
bool is_residue_name(std::string_view name) {
  // Linear scan over type numbers 1..n_residue_types, comparing three-character names exactly,
  // blanks included.
  for (int t = 1; t <= n_residue_types; ++t)
    if (residue_name(t) == name) return true;
  return false;
}

bool in_range(double v, double low, double high) { return v >= low && v <= high; }

std::string number_text(double v) {
  char buf[32];
  // %g gives short text for messages, e.g. 1.5 as "1.5" and 1e7 as "1e+07".
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

bool read_rotamer_line(std::string_view line, RotamerRecord& out, std::string& bad_field) {
  RotamerRecord rec;
  // The name fills res_name from the left; a line shorter than three columns leaves the remaining
  // characters as blanks.
  const std::string_view name = column_field(line, 1, 3);
  for (std::size_t i = 0; i < name.size(); ++i) rec.res_name[i] = name[i];
  if (!read_int_field(line, phi_columns, "phi", rec.phi, bad_field)) return false;
  if (!read_int_field(line, psi_columns, "psi", rec.psi, bad_field)) return false;
  static constexpr const char* index_names[4] = {"r1", "r2", "r3", "r4"};
  for (int i = 0; i < 4; ++i)
    if (!read_int_field(line, index_columns[i], index_names[i], rec.chi_ind[i], bad_field))
      return false;
  if (!read_real_field(line, probability_columns, "probability", rec.probability, bad_field))
    return false;
  static constexpr const char* chi_names[4] = {"chi1", "chi2", "chi3", "chi4"};
  static constexpr const char* dev_names[4] = {"chi1 deviation", "chi2 deviation", "chi3 deviation",
                                               "chi4 deviation"};
  for (int i = 0; i < 4; ++i)
    if (!read_real_field(line, chi_columns[i], chi_names[i], rec.chi[i], bad_field)) return false;
  for (int i = 0; i < 4; ++i)
    if (!read_real_field(line, dev_chi_columns[i], dev_names[i], rec.dev_chi[i], bad_field))
      return false;
  // out is assigned only after every field read, so on failure the caller's record is left as it
  // was.
  out = rec;
  return true;
}

int rotamer_bin(std::int32_t phi, std::int32_t psi) {
  // 37 bins per angle: (angle + 180) / 10 runs 0..36 over -180..180.
  constexpr int bins_per_angle = 37;
  // phi = psi = -180 gives bin 1; phi = psi = 180 gives 36 * 37 + 36 + 1 = 1369; phi -175
  // truncates (5 / 10) to 0, sharing -180's bin.
  return ((phi + 180) / 10) * bins_per_angle + (psi + 180) / 10 + 1;
}

void select_rotamer(RotamerSelection& sel, const RotamerRecord& line,
                    std::vector<RotamerRecord>& written) {
  const int b = rotamer_bin(line.phi, line.psi);
  // The first line always opens a group, whatever its bin number.
  if (!sel.has_bin || b != sel.current_bin) {
    // A change of bin writes the previous group with the name, phi and psi of the line that opened
    // it, then starts an empty group.
    if (sel.collecting && !sel.group.empty())
      write_group(sel.group, sel.res_temp0, sel.phi0, sel.psi0, written);
    sel.has_bin = true;
    sel.current_bin = b;
    sel.res_temp0 = line.res_name;
    sel.phi0 = line.phi;
    sel.psi0 = line.psi;
    sel.cumulative = 0.0;
    sel.group.clear();
    sel.collecting = true;
  }
  // After a bin's cut-off, its later lines are dropped until a line of another bin reopens
  // collection.
  if (!sel.collecting) return;  // this bin was already written at its cut-off
  sel.group.push_back(line);
  sel.cumulative = sel.cumulative + line.probability;
  // Probabilities 0.6, 0.39, 0.006, 0.004: after 0.006 the sum 0.996 exceeds the limit but 0.006
  // is not below 0.005; 0.004 brings it to 1.0 and closes the bin with all four.
  if (line.probability < rotamer_probability_limit && sel.cumulative > rotamer_cumulative_limit) {
    // The cut-off writes with the closing line's name, phi and psi, whereas a change of bin and
    // the finish use the opening line's.
    write_group(sel.group, line.res_name, line.phi, line.psi, written);
    sel.group.clear();
    sel.collecting = false;
  }
}

void finish_rotamer_selection(RotamerSelection& sel, std::vector<RotamerRecord>& written) {
  // Clearing the group and collecting makes a second call write nothing more.
  if (sel.collecting && !sel.group.empty())
    write_group(sel.group, sel.res_temp0, sel.phi0, sel.psi0, written);
  sel.group.clear();
  sel.collecting = false;
}

bool is_blank_rotamer_line(std::string_view line) {
  // Tabs and carriage returns count as blank, so an empty line of a CRLF file is skipped too.
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string unusable_rotamer(std::string_view line, const RotamerRecord& rec) {
  const std::string_view p = column_field(line, probability_columns.first, probability_columns.width);
  // A blank probability field is reported before any range check, whatever value read_real left in
  // rec.probability.
  if (p.find_first_not_of(" \t\r") == std::string_view::npos) return "no probability";
  const std::string_view name(rec.res_name.data(), rec.res_name.size());
  if (!is_residue_name(name)) return "unknown residue name \"" + std::string(name) + "\"";
  for (const auto& [what, v] : {std::pair{"phi", rec.phi}, std::pair{"psi", rec.psi}})
    if (!in_range(v, -rotamer_max_backbone_angle, rotamer_max_backbone_angle))
      return std::string(what) + " " + std::to_string(v) + " outside -180 to 180";
  if (!in_range(rec.probability, 0.0, 1.0))
    return "probability " + number_text(rec.probability) + " outside 0 to 1";
  // For each index the mean is checked before its deviation, and the first value out of range is
  // the one reported.
  for (int i = 0; i < 4; ++i) {
    if (!in_range(rec.chi[i], rotamer_min_chi, rotamer_max_chi))
      return "chi" + std::to_string(i + 1) + " " + number_text(rec.chi[i]) + " outside -180 to 360";
    if (!in_range(rec.dev_chi[i], 0.0, rotamer_max_chi_deviation))
      return "chi" + std::to_string(i + 1) + " deviation " + number_text(rec.dev_chi[i]) +
             " outside 0 to 180";
  }
  return {};
}

void add_library_line(RotamerSelection& sel, std::string_view line, std::string_view source,
                      long line_number, std::vector<RotamerRecord>& written,
                      std::ostream& warnings) {
  // Blank lines are skipped silently, but the caller has already counted them in line_number.
  if (is_blank_rotamer_line(line)) return;
  RotamerRecord rec;
  std::string bad_field;
  const std::string where =
      "rotamer library \"" + std::string(source) + "\", line " + std::to_string(line_number);
  // An unreadable field stops the whole run, whereas a readable but unusable line only warns and
  // is skipped.
  if (!read_rotamer_line(line, rec, bad_field)) throw InputError(where + ": unreadable " + bad_field);
  const std::string unusable = unusable_rotamer(line, rec);
  if (!unusable.empty()) {
    warnings << "rotprep: warning: " << where << ": " << unusable << "; line skipped\n";
    return;
  }
  select_rotamer(sel, rec, written);
}

std::vector<RotamerRecord> select_rotamers(std::string_view text, std::string_view source,
                                           std::ostream& warnings) {
  RotamerSelection sel;
  std::vector<RotamerRecord> written;
  long line_number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // "a\nb" yields two lines and "a\n" one: a final newline leaves text empty instead of
    // producing an empty last line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    add_library_line(sel, line, source, ++line_number, written, warnings);
  }
  finish_rotamer_selection(sel, written);
  return written;
}

// Layout after the leading frame: name 3 bytes, phi, psi, probability, chi[4], dev_chi[4],
// chi_ind[4], then the trailing frame; 4 + 99 + 4 = 107 bytes.
std::array<unsigned char, rotamer_record_bytes> encode_rotamer_record(const RotamerRecord& rec) {
  std::array<unsigned char, rotamer_record_bytes> bytes{};
  unsigned char* p = bytes.data();
  put_i32(p, rotamer_record_data_bytes);
  for (char c : rec.res_name) *p++ = static_cast<unsigned char>(c);
  put_i32(p, rec.phi);
  put_i32(p, rec.psi);
  put_f64(p, rec.probability);
  for (double v : rec.chi) put_f64(p, v);
  for (double v : rec.dev_chi) put_f64(p, v);
  for (std::int32_t v : rec.chi_ind) put_i32(p, v);
  put_i32(p, rotamer_record_data_bytes);
  return bytes;
}

bool decode_rotamer_records(std::string_view bytes, std::vector<RotamerRecord>& out) {
  out.clear();
  // Checking for whole records first guarantees each loop pass reads a complete record, so p never
  // runs past end.
  if (bytes.size() % rotamer_record_bytes != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p != end) {
    RotamerRecord rec;
    // On a bad frame, out keeps the records already decoded before it.
    if (get_i32(p) != rotamer_record_data_bytes) return false;
    for (char& c : rec.res_name) c = static_cast<char>(*p++);
    rec.phi = get_i32(p);
    rec.psi = get_i32(p);
    rec.probability = get_f64(p);
    for (double& v : rec.chi) v = get_f64(p);
    for (double& v : rec.dev_chi) v = get_f64(p);
    for (std::int32_t& v : rec.chi_ind) v = get_i32(p);
    if (get_i32(p) != rotamer_record_data_bytes) return false;
    out.push_back(rec);
  }
  return true;
}

void convert_rotamer_library(const std::string& library_path, std::string_view library_name,
                             const std::string& output_path, std::ostream& warnings) {
  const std::string quoted = quote(library_name);
  // The library is opened before the temporary file is created, so a missing library leaves
  // nothing behind.
  const InputFile in(library_path, "rotamer library", FileNaming::quoted, std::string(library_name));

  TemporaryFile temp;
  std::string temp_path;
  FilePtr out = create_temporary_beside(output_path, temp_path);
  temp.set(temp_path);

  // Records are gathered in a buffer and written in large blocks.
  constexpr std::size_t flush_bytes = std::size_t{1} << 20;
  std::vector<unsigned char> out_buffer;
  // The extra room lets a line's records be appended past the flush threshold before emit flushes,
  // usually without reallocating.
  out_buffer.reserve(flush_bytes + 128 * rotamer_record_bytes);
  auto flush = [&] {
    if (!out_buffer.empty() &&
        std::fwrite(out_buffer.data(), 1, out_buffer.size(), out.get()) != out_buffer.size())
      throw InputError("cannot write the rotamer file: " + system_error_text(errno));
    out_buffer.clear();
  };
  std::vector<RotamerRecord> written;
  // Encoding and clearing after every line keeps written from growing over the whole library.
  auto emit = [&] {
    for (const RotamerRecord& rec : written) {
      const auto bytes = encode_rotamer_record(rec);
      out_buffer.insert(out_buffer.end(), bytes.begin(), bytes.end());
    }
    written.clear();
    if (out_buffer.size() >= flush_bytes) flush();
  };

  RotamerSelection sel;
  long line_number = 0;
  std::string pending;  // a line split across two blocks
  const auto too_long = [&] {
    // line_number + 1 names the line being gathered, which has not yet been counted.
    throw InputError("rotamer library " + quoted + ", line " + std::to_string(line_number + 1) +
                     ": longer than " + std::to_string(rotamer_max_line_bytes) +
                     " bytes; not a library line");
  };
  std::vector<char> block(std::size_t{1} << 20);
  for (;;) {
    const std::size_t got = in.read(block.data(), block.size());
    if (got == 0) break;
    std::string_view chunk(block.data(), got);
    for (std::size_t end; (end = chunk.find('\n')) != std::string_view::npos;) {
      std::string_view line = chunk.substr(0, end);
      // The length is checked before appending, so pending never exceeds rotamer_max_line_bytes:
      // 4000 pending bytes plus a 200-byte tail throws.
      if (pending.size() + line.size() > rotamer_max_line_bytes) too_long();
      // A line split across blocks is joined with the head kept in pending, and line then points
      // into pending.
      if (!pending.empty()) {
        pending.append(line);
        line = pending;
      }
      add_library_line(sel, line, library_name, ++line_number, written, warnings);
      pending.clear();
      chunk.remove_prefix(end + 1);
      emit();
    }
    // Bytes after the last newline of a block wait in pending for the next block.
    if (pending.size() + chunk.size() > rotamer_max_line_bytes) too_long();
    pending.append(chunk);
  }
  // A final line without a newline is still fed in.
  if (!pending.empty())
    add_library_line(sel, pending, library_name, ++line_number, written, warnings);
  finish_rotamer_selection(sel, written);
  emit();
  flush();

  // fflush followed by ferror catches write errors deferred by stdio buffering before the file is
  // closed.
  if (std::fflush(out.get()) != 0 || std::ferror(out.get()))
    throw InputError("cannot write the rotamer file: " + system_error_text(errno));
  // release hands the stream to fclose so that FilePtr does not close it a second time.
  if (std::fclose(out.release()) != 0)
    throw InputError("cannot write the rotamer file: " + system_error_text(errno));
  // The temporary file is in the output's directory, so on POSIX the rename replaces output_path
  // in one step.
  if (std::rename(temp.path.c_str(), output_path.c_str()) != 0)
    throw InputError("cannot replace " +
                     quote(std::filesystem::path(output_path).filename().string()) + ": " +
                     system_error_text(errno));
  // keep is set only after the rename; any earlier throw lets the destructor remove the temporary
  // file.
  temp.keep = true;
}

std::string rotamer_library_name(std::string_view argument) {
  // Only trailing spaces are removed, not tabs: "lib  " gives "lib", and an all-space argument
  // gives an empty name.
  const std::size_t last = argument.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string{} : std::string(argument.substr(0, last + 1));
}

std::string rotamer_library_path(std::string_view name) {
  // A relative name is prefixed with "./" twice, e.g. "bbdep" opens "././bbdep".
  if (!name.empty() && name.front() == '/') return std::string(name);
  // Base directory and data directory, both the working directory.
  return "./" + std::string("./") + std::string(name);
}

}  // namespace cg
