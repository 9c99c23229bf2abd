// The parameter loader: reads the files of the parameter directory, in the
// order, layouts and record counts of table_files, into EnergyTables.
#include "params/loader.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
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

ParameterFileText read_directory_file(std::string_view dir, std::string_view file_name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += file_name;
  try {
    return read_parameter_file(path);
  } catch (const InputError& e) {
    throw TablesError(e.what());
  }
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

  // The offset of the cell that the record's first two integers (a, b)
  // place in tables of shape `dims`; a record naming no cell of the tables
  // is rejected: nothing outside a table is ever written.
  std::size_t placement(std::span<const int> dims, const ParamRecord& record) const {
    const int a = record.ints[0], b = record.ints[1];
    if (a < 1 || a > dims[0] || b < 1 || b > dims[1])
      fail(lines_.path(), line_,
           "placement (" + std::to_string(a) + ", " + std::to_string(b) + ") outside the table (1 to " +
               std::to_string(dims[0]) + ", 1 to " + std::to_string(dims[1]) + ")");
    return static_cast<std::size_t>(a - 1) + static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(dims[0]);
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

// The cells of every table a file carries, in the tables being loaded.
struct FileCells {
  const FileLayout& file;
  std::array<std::vector<double>*, max_file_tables> tables{};
  std::span<const int> dims;

  FileCells(const FileLayout& f, EnergyTables& t) : file(f), dims(table_dims(t, f.tables[0].table)) {
    for (int n = 0; n < f.table_count(); ++n) tables[n] = &table_cells(t, f.tables[n].table);
  }

  // The reals of `record` into the cells at `offset` of every table.
  void store(const ParamRecord& record, std::size_t offset) const {
    const int run = file.cells_per_record;
    for (int n = 0; n < file.table_count(); ++n)
      for (int k = 0; k < run; ++k) (*tables[n])[offset + k] = record.reals[file.first_real + n * run + k];
  }
};

// The file of table_files that step `step` starts with: a step reads one
// file, or a file placed by the next one together with that one.
std::size_t first_file_of_step(int step) {
  std::size_t k = 0;
  for (int s = 0; s < step; ++s) k += table_files[k].placement == Placement::by_next_file ? 2 : 1;
  return k;
}

// Every step takes its files from `open(name, records)`, which gives a
// RecordReader over the file of that name expected to hold `records`.
template <class Open>
void load_step(int step, const Open& open, EnergyTables& t) {
  if (step < 0 || step >= n_parameter_steps)
    throw std::out_of_range("load_parameter_step: no step " + std::to_string(step));
  const std::size_t k = first_file_of_step(step);
  const FileCells cells(table_files[k], t);
  const FileLayout& file = cells.file;
  const int records = record_count(file, cells.dims);
  if (file.placement != Placement::by_next_file) {
    RecordReader reader = open(file.name, records);
    for_each_record(file, cells.dims, [&](const RecordIndices&, std::size_t offset) {
      const ParamRecord& record = reader.next(file.format);
      if (file.placement == Placement::by_record) offset = reader.placement(cells.dims, record);
      cells.store(record, offset);
    });
    return;
  }
  // A file read in lock step with the next one, one record of each per
  // step; the next file's record alone places both. The placing file is
  // opened first (a source handing out texts in turn gives it the first).
  const FileCells placing(table_files[k + 1], t);
  RecordReader placing_reader = open(placing.file.name, records);
  RecordReader reader = open(file.name, records);
  for_each_record(file, cells.dims, [&](const RecordIndices&, std::size_t) {
    const ParamRecord record = reader.next(file.format);
    const ParamRecord& placing_record = placing_reader.next(placing.file.format);
    const std::size_t offset = placing_reader.placement(placing.dims, placing_record);
    cells.store(record, offset);
    placing.store(placing_record, offset);
  });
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
