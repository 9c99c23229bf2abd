// Writing a parameter directory: every table of EnergyTables into the files
// of table_files, in exactly the layouts the loader reads.
//
// Each real is rounded to its field's decimals (three for the backbone,
// hydrogen-bond, solvent-accessibility radii and packing files, five for the
// other energy files, six for the triplet file), so a table read back holds
// the written values to that rounding. A value that is not finite or does not
// fit its field is an error, never a silently unreadable file. Cells that no
// file carries are not written: three_body outside i <= j <= k, and the cells of
// helix_helix_cutoff, helix_helix, strand_strand_cutoff and strand_strand with the larger code first.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "params/energy_tables.hpp"
#include "params/param_files.hpp"

namespace cg {

// The records of one parameter file, in natural order (placement files list
// their cells first index slowest, as the other files do).
struct ParamFileContent {
  std::string_view name;
  RecordFormat format;
  // 2 when the first two integers place the record, 0 when the loader ignores
  // every integer (those hold the record's indices anyway).
  int placement_ints = 0;
  // 0 for files whose record order is fixed; files sharing a non-zero group
  // may be reordered, all by one common permutation (the two files of a
  // lock-step packing pair).
  int order_group = 0;
  std::vector<ParamRecord> records;
};

// The files holding the tables, in the loader's order.
std::vector<ParamFileContent> parameter_file_contents(const EnergyTables& tables);

// One record as a line of the file, without the newline: integers
// right-aligned, reals as fixed-point fields. Throws std::runtime_error when a
// value does not fit its field.
std::string format_param_record(const RecordFormat& format, const ParamRecord& record);

// Writes every file of table_files into dir (created if missing). Throws
// std::runtime_error naming the file on a value that does not fit or a file
// that cannot be written.
void write_parameter_dir(const EnergyTables& tables, const std::string& dir);

}  // namespace cg
