// The parameter loader: reads the eighteen files of the parameter directory,
// in their fixed order and with their fixed record counts, into EnergyTables.
#include "params/loader.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/input_file.hpp"
#include "core/fixed_columns.hpp"
#include "params/param_files.hpp"

namespace cg {

namespace {

// Only the first 30 characters of a directory argument are looked at: the
// directory names are fixed-length character variables of that size.
constexpr std::size_t directory_argument_length = 30;

std::string_view directory_part(std::string_view argument) {
  argument = argument.substr(0, directory_argument_length);
  const auto slash = argument.find('/');
  if (slash == std::string_view::npos) return {};
  return argument.substr(0, slash + 1);
}

[[noreturn]] void fail(const std::string& path, int line, const std::string& what) {
  throw InputError(path + ": line " + std::to_string(line) + ": " + what);
}


// Larger than any parameter file can be (the largest, e_tri.dat, is under
// 3 MB): a bigger file is no parameter file, and is not read.
constexpr std::size_t max_parameter_file_bytes = std::size_t{64} << 20;

[[noreturn]] void fail_too_large(const std::string& path) {
  throw InputError(path + ": larger than " + std::to_string(max_parameter_file_bytes) +
                   " bytes; not a parameter file");
}

// A file of the directory is read in blocks of this size into a buffer that
// every file of the load reuses: the pages a whole file's text would take
// cost more to map on first touch than parsing it does, and a block this
// small stays in the cache. Records are about 100 bytes.
constexpr std::size_t parameter_block_bytes = std::size_t{1} << 16;

// Of a line longer than a whole block only this many leading bytes are kept
// (every record layout ends well before); whether the rest holds anything
// but blanks is kept beside them.
constexpr std::size_t long_line_kept = 256;

bool is_blank_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool all_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_blank_byte);
}

}  // namespace

ParameterFileText read_parameter_file(const std::string& path) {
  const InputFile file(path, "parameter file", FileNaming::path_first);
  if (file.size() > max_parameter_file_bytes) fail_too_large(path);
  ParameterFileText out{path, {}};
  std::size_t have = 0;
  for (;;) {
    // Room for the size the file had when opened, then a block more at a
    // time while it grows.
    if (have == out.text.size()) out.text.resize(have == 0 ? file.size() + 1 : have + input_block_bytes);
    const std::size_t got = file.read(out.text.data() + have, out.text.size() - have);
    if (got == 0) break;
    have += got;
    if (have > max_parameter_file_bytes) fail_too_large(path);
  }
  out.text.resize(have);
  return out;
}

namespace {

// The lines of one parameter file, one at a time: from its whole text held
// in memory, or from the file itself read block by block into a buffer the
// caller lends (and must not lend to another file while this one is read).
class ParameterLines {
 public:
  explicit ParameterLines(ParameterFileText file)
      : path_(std::move(file.label)), text_(std::move(file.text)), window_(text_), at_end_(true) {}

  ParameterLines(const std::string& path, std::vector<char>& buffer)
      : path_(path),
        file_(std::make_unique<InputFile>(path, "parameter file", FileNaming::path_first)),
        buffer_(&buffer) {
    if (file_->size() > max_parameter_file_bytes) fail_too_large(path_);
    buffer_->resize(parameter_block_bytes);
  }

  // window_ points into text_ or the buffer: constructed in place only.
  ParameterLines(const ParameterLines&) = delete;
  ParameterLines& operator=(const ParameterLines&) = delete;

  const std::string& path() const { return path_; }

  // The next line without its end; false when the file has no more. After
  // a line longer than a block only its first long_line_kept bytes are
  // given, and `blank_after` says whether all the rest is blank (always true
  // for other lines).
  bool next(std::string_view& line, bool& blank_after) {
    blank_after = true;
    for (;;) {
      const auto newline = window_.find('\n');
      if (newline != std::string_view::npos) {
        line = window_.substr(0, newline);
        window_.remove_prefix(newline + 1);
        return true;
      }
      if (at_end_) {
        if (window_.empty()) return false;
        line = window_;
        window_ = {};
        return true;
      }
      if (window_.size() == buffer_->size()) return long_line(line, blank_after);
      refill();
    }
  }

 private:
  // Moves the unread bytes to the front of the buffer and reads behind them.
  void refill() {
    char* const data = buffer_->data();
    std::copy(window_.begin(), window_.end(), data);
    const std::size_t kept = window_.size();
    const std::size_t got = file_->read(data + kept, buffer_->size() - kept);
    bytes_read_ += got;
    if (bytes_read_ > max_parameter_file_bytes) fail_too_large(path_);
    if (got == 0) at_end_ = true;
    window_ = std::string_view(data, kept + got);
  }

  // A line that fills the whole buffer: its head is kept, the rest of it
  // read through (and looked at only for anything but blanks).
  bool long_line(std::string_view& line, bool& blank_after) {
    long_line_.assign(window_.substr(0, long_line_kept));
    window_.remove_prefix(long_line_kept);
    for (;;) {
      const auto newline = window_.find('\n');
      blank_after = blank_after && all_blank(window_.substr(0, newline));
      if (newline != std::string_view::npos) {
        window_.remove_prefix(newline + 1);
        break;
      }
      window_ = {};
      if (at_end_) break;
      refill();
    }
    line = long_line_;
    return true;
  }

  std::string path_;
  std::string text_;  // the whole text, when it was handed over in memory
  std::unique_ptr<InputFile> file_;
  std::vector<char>* buffer_ = nullptr;
  std::string_view window_;  // what is read and not yet handed out
  bool at_end_ = false;      // nothing more to read behind window_
  std::size_t bytes_read_ = 0;
  std::string long_line_;
};

// One parameter file being read record by record. A record is one line; the
// file must hold at least `expected` of them, and lines after those are never
// looked at.
class RecordReader {
 public:
  // `from` are the arguments of ParameterLines: the text in memory, or the
  // path and the buffer to read it through.
  template <class... From>
  RecordReader(int expected, From&&... from) : lines_(std::forward<From>(from)...), expected_(expected) {}

  // Reads the next record with the given layout. Every field, including the
  // ones the caller ignores, must be a valid number of its kind. A blank line
  // is a lost record, not one of zeros (a field left blank on a line that
  // holds others still reads 0).
  const ParamRecord& next(const RecordFormat& format) {
    ++line_;
    std::string_view line;
    bool blank_after = true;
    if (!lines_.next(line, blank_after))
      fail(lines_.path(), line_,
           "end of file before record " + std::to_string(line_) + " of " + std::to_string(expected_));
    if (blank_after && all_blank(line))
      fail(lines_.path(), line_, "blank line where record " + std::to_string(line_) + " of " +
                                     std::to_string(expected_) + " belongs");
    for (int n = 1; n <= format.ints; ++n) {
      if (!read_int(line, format.int_first(n), format.int_width, record_.ints[n - 1]))
        invalid_field("integer", line, format.int_first(n), format.int_width);
    }
    for (int n = 1; n <= format.reals; ++n) {
      if (!read_real(line, format.real_first(n), format.real_width, format.decimals,
                     record_.reals[n - 1]))
        invalid_field("real", line, format.real_first(n), format.real_width);
    }
    return record_;
  }

  // Rejects a record whose two placement integers (a, b) name no cell of the
  // table: nothing outside a table is ever written.
  void check_placement(const Table<2>& table, int a, int b) const {
    if (table.in_bounds(a, b)) return;
    fail(lines_.path(), line_,
         "placement (" + std::to_string(a) + ", " + std::to_string(b) + ") outside the table (1 to " +
             std::to_string(table.dims[0]) + ", 1 to " + std::to_string(table.dims[1]) + ")");
  }

 private:
  [[noreturn]] void invalid_field(const char* kind, std::string_view line, int first,
                                  int width) const {
    fail(lines_.path(), line_,
         std::string("invalid ") + kind + " field in columns " + std::to_string(first) + "-" +
             std::to_string(first + width - 1) + ": \"" +
             std::string(column_field(line, first, width)) + "\"");
  }

  ParameterLines lines_;
  int expected_;
  int line_ = 0;  // records read so far, that is the line of the last one
  ParamRecord record_;
};

// Every step below takes its files from `open(name, records)`, which gives
// a RecordReader over the file of that name expected to hold `records`.

// Files 1 and 2: one backbone geometry row per record, three coordinates of
// each of N, O, H and C; the integer is ignored.
void load_backbone(RecordReader&& file, Table<2>& xn, Table<2>& xo, Table<2>& xh, Table<2>& xc) {
  for (int r = 1; r <= records_backbone; ++r) {
    const ParamRecord& rec = file.next(format_i6_12f8_3);
    for (int c = 1; c <= 3; ++c) {
      xn(c, r) = rec.reals[c - 1];
      xo(c, r) = rec.reals[c + 2];
      xh(c, r) = rec.reals[c + 5];
      xc(c, r) = rec.reals[c + 8];
    }
  }
}

// Files placed by the record: the first two integers name the cell of every
// table, in the order of `tables` for the reals of the record.
template <std::size_t N>
void load_placed(RecordReader&& file, int records, const RecordFormat& format,
                 const std::array<Table<2>*, N>& tables) {
  for (int step = 1; step <= records; ++step) {
    const ParamRecord& rec = file.next(format);
    const int a = rec.ints[0], b = rec.ints[1];
    file.check_placement(*tables[0], a, b);
    for (std::size_t n = 0; n < N; ++n) (*tables[n])(a, b) = rec.reals[n];
  }
}

// The packing pair files (helix-helix, helix-strand, strand-strand): a
// distance file and an energy file read in lock step, one record of each per
// step; the energy record alone places both values.
void load_packing_pair(RecordReader&& distance_file, RecordReader&& energy_file, int steps, Table<2>& rc,
                       Table<2>& inter) {
  for (int step = 1; step <= steps; ++step) {
    const double distance = distance_file.next(format_2i8_f10_3).reals[0];
    const ParamRecord& rec = energy_file.next(format_2i8_f10_3);
    const int a = rec.ints[0], b = rec.ints[1];
    energy_file.check_placement(inter, a, b);
    rc(a, b) = distance;
    inter(a, b) = rec.reals[0];
  }
}

template <class Open>
void load_step(int step, const Open& open, EnergyTables& t) {
  switch (step) {
    case 0:
      load_backbone(open(file_backbone_trans, records_backbone), t.frame_n, t.frame_o, t.frame_h, t.frame_c);
      return;
    case 1:
      load_backbone(open(file_backbone_cis, records_backbone), t.frame_n_cis, t.frame_o_cis, t.frame_h_cis,
                    t.frame_c_cis);
      return;
    case 2:
      load_placed<1>(open(file_hbond_ca, records_hbond_ca), records_hbond_ca, format_2i5_f10_3, {&t.hbond});
      return;
    case 3: {
      RecordReader file = open(file_sas, records_sas);
      for (int type = 1; type <= n_residue_types; ++type)
        for (int k = 1; k <= sas_exposure_bins; ++k) t.sas(type, k) = file.next(format_2i5_f10_5).reals[0];
      return;
    }
    case 4: {
      RecordReader file = open(file_sas_para, records_sas_para);
      for (int type = 1; type <= n_residue_types; ++type) {
        const ParamRecord& rec = file.next(format_i4_3f10_3);
        t.residue_radius(type) = rec.reals[0];
        t.side_chain_area(type) = rec.reals[1];
        t.side_chain_offset(type) = rec.reals[2];
      }
      return;
    }
    case 5: {
      RecordReader file = open(file_pairwise, records_pairwise);
      for (int o = 1; o <= oriented_types; ++o)
        for (int type = 1; type <= n_residue_types; ++type)
          for (int k = 1; k <= pairwise_distance_bins; ++k)
            t.pairwise(o, type, k) = file.next(format_3i4_f10_5).reals[0];
      return;
    }
    case 6: {
      RecordReader file = open(file_short_range, records_short_range);
      for (int type = 1; type <= n_residue_types; ++type)
        for (int p = 1; p <= sr_dihedral_bins; ++p)
          for (int a = 1; a <= sr_angle_bins; ++a)
            for (int q = 1; q <= sr_dihedral_bins; ++q) {
              const ParamRecord& rec = file.next(format_4i3_3f10_5);
              t.short_range_helix(type, p, a, q) = rec.reals[0];
              t.short_range_strand(type, p, a, q) = rec.reals[1];
              t.short_range_loop(type, p, a, q) = rec.reals[2];
            }
      return;
    }
    case 7: {
      // Only ascending triples are stored; the first real is not used.
      RecordReader file = open(file_3body, records_3body);
      for (int i = 1; i <= n_residue_types; ++i)
        for (int j = i; j <= n_residue_types; ++j)
          for (int k = j; k <= n_residue_types; ++k)
            t.three_body(i, j, k) = file.next(format_3i4_2f10_5).reals[1];
      return;
    }
    case 8: {
      RecordReader file = open(file_tri, records_tri);
      for (int s = 1; s <= contact_states; ++s)
        for (int a = 1; a <= triplet_indices; ++a)
          for (int b = 1; b <= triplet_indices; ++b)
            t.triplet(a, b, s) = file.next(format_3i5_f12_6).reals[0];
      return;
    }
    case 9:
      load_placed<2>(open(file_packing_h_self, records_packing_full), records_packing_full, format_2i8_2f10_3,
                     {&t.helix_i3, &t.helix_i4});
      return;
    case 10:
      load_placed<1>(open(file_packing_s_self, records_packing_full), records_packing_full, format_2i8_f10_3,
                     {&t.strand_i2});
      return;
    case 11:
      load_placed<7>(
          open(file_packing_s_pair, records_packing_full), records_packing_full, format_2i8_7f10_3,
          {&t.antiparallel_bonded, &t.antiparallel_facing, &t.antiparallel_bonded_step,
           &t.antiparallel_facing_step, &t.parallel, &t.parallel_step_forward, &t.parallel_step_backward});
      return;
    case 12:
      load_packing_pair(open(file_dis_packing_hh, records_packing_half),
                        open(file_e_packing_hh, records_packing_half), records_packing_half,
                        t.helix_helix_cutoff, t.helix_helix);
      return;
    case 13:
      load_packing_pair(open(file_dis_packing_hs, records_packing_full),
                        open(file_e_packing_hs, records_packing_full), records_packing_full,
                        t.helix_strand_cutoff, t.helix_strand);
      return;
    case 14:
      load_packing_pair(open(file_dis_packing_ss, records_packing_half),
                        open(file_e_packing_ss, records_packing_half), records_packing_half,
                        t.strand_strand_cutoff, t.strand_strand);
      return;
    default:
      throw std::out_of_range("load_parameter_step: no step " + std::to_string(step));
  }
}

// The opener of a ParameterSource: each file's whole text from the source.
auto source_opener(const ParameterSource& source) {
  return [&source](std::string_view name, int records) { return RecordReader(records, source(name)); };
}

}  // namespace

void load_parameter_step(int step, const ParameterSource& source, EnergyTables& t) {
  load_step(step, source_opener(source), t);
}

EnergyTables load_parameter_source(const ParameterSource& source) {
  EnergyTables t;
  for (int step = 0; step < n_parameter_steps; ++step) load_step(step, source_opener(source), t);
  return t;
}

namespace {

// Every file in order, each path being prefix followed by the file name,
// read from the file block by block. A step reads at most two files at once
// (a packing distance file and its energy file), so two buffers taken in
// turn are never lent to two files being read at the same time.
EnergyTables load_parameter_files(const std::string& prefix) {
  std::array<std::vector<char>, 2> buffers;
  std::size_t turn = 0;
  const auto open = [&](std::string_view name, int records) {
    return RecordReader(records, prefix + std::string(name), buffers[turn++ % buffers.size()]);
  };
  EnergyTables t;
  for (int step = 0; step < n_parameter_steps; ++step) load_step(step, open, t);
  return t;
}

}  // namespace

std::string parameter_path(std::string_view base_dir, std::string_view data_dir,
                           std::string_view file_name) {
  std::string path(directory_part(base_dir));
  path += directory_part(data_dir);
  path += file_name;
  return path;
}

EnergyTables init(std::string_view base_dir, std::string_view data_dir) {
  return load_parameter_files(parameter_path(base_dir, data_dir, ""));
}

EnergyTables load_parameter_dir(std::string_view dir) {
  std::string prefix(dir);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  return load_parameter_files(prefix);
}

}  // namespace cg
