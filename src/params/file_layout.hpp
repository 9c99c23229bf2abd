// How a parameter file carries its tables: the layout of one record, the
// tables whose cells it holds and the order in which its records walk those
// cells. One list of these (table_files in energy_tables.hpp) drives the
// loader, the writer and the trainer's rounding to the files' decimals.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/table.hpp"

namespace cg {

struct EnergyTables;

// Layout of one record: `ints` integer fields of `int_width` columns from
// column 1, then `reals` real fields of `real_width` columns with `decimals`
// implied decimals. Every file of the directory has a layout of this shape
// (nIa followed by mFw.d).
struct RecordFormat {
  int ints;
  int int_width;
  int reals;
  int real_width;
  int decimals;

  // First column of integer n / real n (both 1-based).
  constexpr int int_first(int n) const { return 1 + (n - 1) * int_width; }
  constexpr int real_first(int n) const { return 1 + ints * int_width + (n - 1) * real_width; }
  constexpr int line_width() const { return ints * int_width + reals * real_width; }
};

inline constexpr RecordFormat format_i6_12f8_3{1, 6, 12, 8, 3};   // (I6,12F8.3)
inline constexpr RecordFormat format_2i5_f10_3{2, 5, 1, 10, 3};   // (2I5,F10.3)
inline constexpr RecordFormat format_2i5_f10_5{2, 5, 1, 10, 5};   // (2I5,F10.5)
inline constexpr RecordFormat format_i4_3f10_3{1, 4, 3, 10, 3};   // (I4,3F10.3)
inline constexpr RecordFormat format_3i4_f10_5{3, 4, 1, 10, 5};   // (3I4,F10.5)
inline constexpr RecordFormat format_4i3_3f10_5{4, 3, 3, 10, 5};  // (4I3,3F10.5)
inline constexpr RecordFormat format_3i4_2f10_5{3, 4, 2, 10, 5};  // (3I4,2F10.5)
inline constexpr RecordFormat format_3i5_f12_6{3, 5, 1, 12, 6};   // (3I5,F12.6)
inline constexpr RecordFormat format_2i8_2f10_3{2, 8, 2, 10, 3};  // (2I8,2F10.3)
inline constexpr RecordFormat format_2i8_f10_3{2, 8, 1, 10, 3};   // (2I8,F10.3)
inline constexpr RecordFormat format_2i8_7f10_3{2, 8, 7, 10, 3};  // (2I8,7F10.3)

// The largest record: four integers (4I3) and twelve reals (12F8.3).
inline constexpr int max_record_ints = 4;
inline constexpr int max_record_reals = 12;

// The fields of one record, integers and reals in column order.
struct ParamRecord {
  std::array<std::int32_t, max_record_ints> ints{};
  std::array<double, max_record_reals> reals{};
};

// A table of EnergyTables, whatever its rank.
using TableMember = std::variant<Table<1> EnergyTables::*, Table<2> EnergyTables::*, Table<3> EnergyTables::*,
                                 Table<4> EnergyTables::*>;

// A table a file carries, with its name in the code (docs/names.md).
struct CarriedTable {
  std::string_view name;
  TableMember table{};
};

// Which cells the records walk: every cell, or only those whose indices
// never decrease from one to the next (a <= b, i <= j <= k), the cells a
// symmetric table is read at.
enum class Walk { every_cell, ascending };

// What puts a record's values into their cells: its place in the walk; its
// first two integers (any order of records loads the same); or, for a file
// read in lock step with the next one, the first two integers of that file's
// record of the same step.
enum class Placement { by_walk, by_record, by_next_file };

inline constexpr int max_file_tables = 7;

struct FileLayout {
  std::string_view name;
  RecordFormat format;
  // Every table the file carries, in the order of their reals in a record;
  // all of one shape.
  std::array<CarriedTable, max_file_tables> tables{};
  Walk walk = Walk::every_cell;
  Placement placement = Placement::by_walk;
  // Records run over the cells with the first index slowest and the last
  // fastest; with this set, the last index is slowest, then the others.
  bool last_index_slowest = false;
  // Reals before the first one read (written as 0).
  int first_real = 0;
  // Cells of each table in one record: a run along the table's first index
  // (all of it), which then is not among the record's integers.
  int cells_per_record = 1;

  constexpr int table_count() const {
    int n = 0;
    while (n < max_file_tables && !tables[static_cast<std::size_t>(n)].name.empty()) ++n;
    return n;
  }
};

// The cells of one table of `tables` (const or not); `member` is a
// TableMember, or a variant of the same kind over another class of tables.
template <class Tables, class Member>
auto& table_cells(Tables& tables, const Member& member) {
  return *std::visit([&](auto m) { return &(tables.*m).cells; }, member);
}

template <class Tables, class Member>
std::span<const int> table_dims(Tables& tables, const Member& member) {
  return std::visit(
      [&](auto m) {
        const auto& dims = (tables.*m).dims;
        return std::span<const int>(dims.data(), dims.size());
      },
      member);
}

// The record's integers: the indices of its cells in table order (the
// first left out when a record carries a run along it); unused ones 0.
using RecordIndices = std::array<std::int32_t, max_record_ints>;

// Calls visit(indices, offset) for every record of `file` in file order,
// offset being the storage offset of the record's first cell in each of its
// tables, whose shape is `dims`.
template <class Visit>
void for_each_record(const FileLayout& file, std::span<const int> dims, Visit&& visit) {
  const int rank = static_cast<int>(dims.size());
  const int first = file.cells_per_record > 1 ? 1 : 0;  // first index the records walk
  std::array<int, 4> order{};                           // walked indices, slowest first
  int walked = 0;
  if (file.last_index_slowest) order[walked++] = rank - 1;
  for (int d = first; d < rank; ++d)
    if (!(file.last_index_slowest && d == rank - 1)) order[walked++] = d;
  std::array<std::size_t, 4> stride{};
  std::size_t s = 1;
  for (int d = 0; d < rank; ++d) {
    stride[d] = s;
    s *= static_cast<std::size_t>(dims[d]);
  }
  std::array<int, 4> idx{1, 1, 1, 1};
  const auto lowest = [&](int d) { return file.walk == Walk::ascending && d > first ? idx[d - 1] : 1; };
  for (int k = 0; k < walked; ++k) idx[order[k]] = lowest(order[k]);
  for (;;) {
    RecordIndices ints{};
    std::size_t offset = 0;
    for (int d = first; d < rank; ++d) {
      ints[d - first] = idx[d];
      offset += static_cast<std::size_t>(idx[d] - 1) * stride[d];
    }
    visit(ints, offset);
    int k = walked - 1;
    while (k >= 0 && ++idx[order[k]] > dims[order[k]]) --k;
    if (k < 0) return;
    for (int m = k + 1; m < walked; ++m) idx[order[m]] = lowest(order[m]);
  }
}

// Records a file holds for tables of shape `dims`.
inline int record_count(const FileLayout& file, std::span<const int> dims) {
  int n = 0;
  for_each_record(file, dims, [&](const RecordIndices&, std::size_t) { ++n; });
  return n;
}

}  // namespace cg
