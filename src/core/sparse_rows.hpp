// SparseRows: a square table addressed from 1 that holds only the cells
// written, each row a list of (column, value) in increasing column order.
//
// Pair quantities of a structure are needed only for pairs within a few
// cut-offs of each other (a few dozen partners per residue), so storing them
// row by row keeps memory linear in the number of residues where an n x n
// array grows with its square. Reading a row in order visits the partners of
// a residue in increasing index, the order of the loops that sum over them.
//
// All cells lie in one array, row after row (row i is
// cells[first[i] .. first[i+1])), so a row is read from contiguous memory
// and the table needs two buffers whatever n is. Cells are written fastest
// in row order: a cell in the last row begun, or in a later row, goes at the
// end; a cell in an earlier row is inserted and moves every cell after it
// (the tables the preparation fills are written in row order; only small
// hand-made ones are written out of order). reset() keeps the buffers, so a
// table reused over a batch of structures allocates for the largest only.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace cg {

// An allocator that default-initialises what a vector makes without a
// value: resize() then leaves cells of a trivial type unwritten, for the
// tables that overwrite every cell they size (assign_by_row,
// assign_both_ends) instead of zeroing them first.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
struct SparseRows {
  struct Entry {
    std::int32_t col;
    T value;
  };
  // One cell for assign_by_row.
  struct Cell {
    std::int32_t row, col;
    T value;
  };

  // Rows 1..n, all empty.
  void reset(int n) {
    n_ = n > 0 ? n : 0;
    cells_.clear();
    first_.assign(static_cast<std::size_t>(n_) + 2, 0);
    begun_ = 0;
  }
  int size() const { return n_; }

  std::span<const Entry> row(int i) const {
    if (i > begun_) return {};
    return {cells_.data() + first_[index(i)], cells_.data() + row_end(i)};
  }

  // The cell (i, j), or nullptr when it was never written.
  const T* find(int i, int j) const {
    const std::span<const Entry> r = row(i);
    const auto it = std::lower_bound(r.begin(), r.end(), j, [](const Entry& e, int c) { return e.col < c; });
    return it != r.end() && it->col == j ? &it->value : nullptr;
  }

  // The cell (i, j), made (value-initialised) when it was not there.
  T& at(int i, int j) {
    if (i >= begun_) {
      begin_rows_to(i);
      if (first_[index(i)] == cells_.size() || cells_.back().col < j) return cells_.push_back({j, T{}}), cells_.back().value;
    }
    Entry* const lo = cells_.data() + first_[index(i)];
    Entry* const hi = cells_.data() + row_end(i);
    Entry* const it = std::lower_bound(lo, hi, j, [](const Entry& e, int c) { return e.col < c; });
    if (it != hi && it->col == j) return it->value;
    return insert(i, static_cast<std::size_t>(it - cells_.data()), {j, T{}}).value;
  }

  // Adds cell (i, j) behind every cell of row i (j above all its columns).
  void append(int i, int j, const T& value) {
    if (i == begun_) {
      cells_.push_back({j, value});  // the common case: the row being written
      return;
    }
    append_elsewhere(i, j, value);
  }

  // Replaces the table with n rows holding `cells`: cells of one row keep
  // the order they have in the list, which must be increasing column with
  // no column twice. A counting sort by row, linear in n and the cells.
  void assign_by_row(int n, std::span<const Cell> cells) {
    reset(n);
    for (const Cell& c : cells) ++first_[index(c.row) + 1];
    for (std::size_t r = 1; r < first_.size(); ++r) first_[r] += first_[r - 1];
    cells_.resize(cells.size());
    // first_[i] moves along row i as it fills, ending where row i+1 starts.
    for (const Cell& c : cells) cells_[first_[index(c.row)]++] = {c.col, c.value};
    for (std::size_t r = first_.size() - 1; r > 0; --r) first_[r] = first_[r - 1];
    first_[0] = 0;
    begun_ = n_;
  }

  // Replaces the table with the cells of `upper` (each above its row, col >
  // row) seen from both ends: row i holds (i, j, v) for every cell (i, j, v)
  // and (i, j, v) for every cell (j, i, v) of upper, in increasing column
  // (the cells from lower rows come first, in the order of those rows).
  //
  // Counted first (the lower cells of each row from the columns of every
  // upper cell, contiguous in one array, plus the length of each upper row),
  // then filled in one sweep over the rows in increasing order: by the time
  // row i is reached every lower cell of it is in place, so its upper cells
  // follow them as one block, and each is also put at the fill point of the
  // row of its column.
  void assign_both_ends(const SparseRows& upper) {
    reset(upper.n_);
    std::size_t* const first = first_.data();
    // first[r] (r = index(row) + 1) counts the cells of each row.
    for (const Entry& e : upper.cells_) ++first[static_cast<std::size_t>(e.col)];
    for (int i = 1; i <= upper.begun_; ++i) first[index(i) + 1] += upper.row(i).size();
    for (std::size_t r = 1; r < first_.size(); ++r) first[r] += first[r - 1];
    cells_.resize(first_.back());
    Entry* const cells = cells_.data();
    // first[index(i)] moves along row i as it fills, ending where row i+1
    // starts.
    for (int i = 1; i <= upper.begun_; ++i) {
      const std::span<const Entry> above = upper.row(i);
      std::size_t& fill = first[index(i)];
      std::copy(above.begin(), above.end(), cells + fill);
      fill += above.size();
      for (const Entry& e : above) cells[first[index(e.col)]++] = {i, e.value};
    }
    for (std::size_t r = first_.size() - 1; r > 0; --r) first[r] = first[r - 1];
    first[0] = 0;
    begun_ = n_;
  }

 private:
  static std::size_t index(int i) { return static_cast<std::size_t>(i - 1); }
  std::size_t row_end(int i) const { return i < begun_ ? first_[index(i) + 1] : cells_.size(); }
  // Begins every row up to i (empty, at the end of the cells).
  void begin_rows_to(int i) {
    for (int k = begun_ + 1; k <= i; ++k) first_[index(k)] = cells_.size();
    begun_ = std::max(begun_, i);
  }
  [[gnu::noinline]] void append_elsewhere(int i, int j, const T& value) {
    if (i > begun_) {
      begin_rows_to(i);
      cells_.push_back({j, value});
    } else {
      insert(i, row_end(i), {j, value});
    }
  }
  Entry& insert(int i, std::size_t at, const Entry& e) {
    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(at), e);
    for (int k = i + 1; k <= begun_; ++k) ++first_[index(k)];
    return cells_[at];
  }

  std::vector<Entry, DefaultInitAllocator<Entry>> cells_;
  // first_[i-1]: where row i begins, for the rows begun (1..begun_); rows
  // after begun_ are empty.
  std::vector<std::size_t> first_;
  int begun_ = 0;
  int n_ = 0;
};

// Calls take(column) for every entry of `row` whose value passes
// keep(value), in increasing column. Which entries pass a distance test
// follows no pattern a processor could predict, so the test is taken over
// blocks of entries without a branch per entry, the passing columns
// gathered first; take then runs over them.
template <class Entry, class Keep, class Take>
void for_each_kept_column(std::span<const Entry> row, Keep&& keep, Take&& take) {
  constexpr std::size_t block = 64;
  std::int32_t kept[block];
  for (std::size_t from = 0; from < row.size(); from += block) {
    const std::size_t to = std::min(row.size(), from + block);
    std::size_t count = 0;
    for (std::size_t e = from; e < to; ++e) {
      kept[count] = row[e].col;
      count += static_cast<std::size_t>(static_cast<bool>(keep(row[e].value)));
    }
    for (std::size_t m = 0; m < count; ++m) take(static_cast<int>(kept[m]));
  }
}

// A square table of small flags addressed from 1, all zero when made; only
// the cells written are stored (a residue bonds to a handful of others).
struct PairFlags {
  int n = 0;
  SparseRows<std::uint8_t> cells;

  PairFlags() = default;
  explicit PairFlags(int n_residues) { reset(n_residues); }
  // n rows, every flag zero; the buffers are kept.
  void reset(int n_residues) {
    n = n_residues;
    cells.reset(n_residues);
  }
  std::uint8_t& operator()(int a, int b) { return cells.at(a, b); }
  std::uint8_t operator()(int a, int b) const {
    const std::uint8_t* v = cells.find(a, b);
    return v != nullptr ? *v : 0;
  }
};

}  // namespace cg
