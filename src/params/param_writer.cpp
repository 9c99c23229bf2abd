/*
 * Turns loaded EnergyTables back into parameter files in the layouts of table_files.
 * parameter_file_contents walks each file's records with for_each_record, the same walk the loader
 * uses. It fills each record's integers with the cell indices and its reals from the carried
 * tables' cells. format_param_record lays one record out in fixed columns and refuses values that
 * do not fit. write_parameter_dir formats every file in memory, then creates the directory and
 * writes them.
 */
#include "params/param_writer.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <utility>

#include "core/fixed_columns.hpp"

namespace cg {

std::vector<ParamFileContent> parameter_file_contents(const EnergyTables& t) {
  std::vector<ParamFileContent> files;
  files.reserve(table_files.size());
  int group = 0;  // order groups are numbered from 1 in file order
  Placement before = Placement::by_walk;
  for (const FileLayout& layout : table_files) {
    // Files placed by their records may be reordered; a file placed by the
    // next one shares that one's group (both take one permutation).
    int order_group = 0;
    // Only files not placed by their walk get a group, and a file following a by_next_file one
    // reuses that number: placements by_walk, by_next_file, by_record give groups 0, 1, 1.
    if (layout.placement != Placement::by_walk)
      order_group = before == Placement::by_next_file ? group : ++group;
    before = layout.placement;
    // Only by_record files are placed by their own integers; a by_next_file file takes its offset
    // from its partner's record, so it reports 0.
    ParamFileContent file{layout.name, layout.format, layout.placement == Placement::by_record ? 2 : 0,
                          order_group, {}};
    const std::span<const int> dims = table_dims(t, layout.tables[0].table);
    file.records.reserve(static_cast<std::size_t>(record_count(layout, dims)));
    const int run = layout.cells_per_record;
    for_each_record(layout, dims, [&](const RecordIndices& ints, std::size_t offset) {
      ParamRecord record;
      record.ints = ints;
      for (int n = 0; n < layout.table_count(); ++n) {
        const std::vector<double>& cells = table_cells(t, layout.tables[n].table);
        // The real's index is the one the loader's store reads: with first_real 0 and a run of 3,
        // cell k = 2 of table n = 1 lands in real 5.
        for (int k = 0; k < run; ++k) record.reals[layout.first_real + n * run + k] = cells[offset + k];
      }
      file.records.push_back(record);
    });
    files.push_back(std::move(file));
  }
  return files;
}

std::string format_param_record(const RecordFormat& format, const ParamRecord& record) {
  std::string line;
  line.reserve(static_cast<std::size_t>(format.line_width()));
  for (int n = 0; n < format.ints; ++n) {
    const std::string field = format_int(record.ints[n], format.int_width);
    // A field holding '*' is taken as an integer too wide for its columns.
    if (field.find('*') != std::string::npos)
      throw std::runtime_error("integer " + std::to_string(record.ints[n]) + " does not fit " +
                               std::to_string(format.int_width) + " columns");
    line += field;
  }
  for (int n = 0; n < format.reals; ++n) {
    const double value = record.reals[n];
    const std::string field = format_fixed(value, format.real_width, format.decimals);
    // A non-finite value is refused whatever its field shows.
    if (!std::isfinite(value) || field.find('*') != std::string::npos)
      throw std::runtime_error("value " + std::to_string(value) + " (real " + std::to_string(n + 1) +
                               ") does not fit " + std::to_string(format.real_width) + " columns with " +
                               std::to_string(format.decimals) + " decimals");
    line += field;
  }
  return line;
}

void write_parameter_dir(const EnergyTables& tables, const std::string& dir) {
  namespace fs = std::filesystem;
  // Every file is formatted before any is written, so that a value that does
  // not fit leaves the directory as it was.
  std::vector<std::pair<std::string, std::string>> texts;  // path, contents
  for (const ParamFileContent& file : parameter_file_contents(tables)) {
    std::string path = (fs::path(dir) / file.name).string();
    std::string text;
    text.reserve(file.records.size() * static_cast<std::size_t>(file.format.line_width() + 1));
    // Record numbers in errors count from 1, matching the file's line numbers.
    for (std::size_t r = 0; r < file.records.size(); ++r) {
      try {
        text += format_param_record(file.format, file.records[r]);
      } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": record " + std::to_string(r + 1) + ": " + e.what());
      }
      text += '\n';
    }
    texts.emplace_back(std::move(path), std::move(text));
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error(dir + ": cannot create directory (" + ec.message() + ")");
  for (const auto& [path, text] : texts) {
    // Binary mode writes each '\n' unchanged; testing the stream after close also catches a failed
    // open or flush.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw std::runtime_error(path + ": cannot write parameter file");
  }
}

}  // namespace cg
