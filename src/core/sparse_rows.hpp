// SparseRows: a square table addressed from 1 that holds only the cells
// written, each row a list of (column, value) in increasing column order.
//
// Pair quantities of a structure are needed only for pairs within a few
// cut-offs of each other (a few dozen partners per residue), so storing them
// row by row keeps memory linear in the number of residues where an n x n
// array grows with its square. Reading a row in order visits the partners of
// a residue in increasing index, the order of the loops that sum over them.
// Rows keep their capacity when cleared, so one table reused over a batch of
// structures allocates little after the first.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cg {

template <class T>
struct SparseRows {
  struct Entry {
    std::int32_t col;
    T value;
  };

  // Rows 1..n, all empty.
  void reset(int n) {
    const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (rows_.size() < m) rows_.resize(m);
    for (std::size_t k = 0; k < m; ++k) rows_[k].clear();
    n_ = n > 0 ? n : 0;
  }
  int size() const { return n_; }

  std::span<const Entry> row(int i) const { return rows_[index(i)]; }

  // The cell (i, j), or nullptr when it was never written.
  const T* find(int i, int j) const {
    const auto& r = rows_[index(i)];
    const auto it = std::lower_bound(r.begin(), r.end(), j, [](const Entry& e, int c) { return e.col < c; });
    return it != r.end() && it->col == j ? &it->value : nullptr;
  }

  // The cell (i, j), made (value-initialised) when it was not there.
  T& at(int i, int j) {
    auto& r = rows_[index(i)];
    if (r.empty() || r.back().col < j) return r.push_back({j, T{}}), r.back().value;
    const auto it = std::lower_bound(r.begin(), r.end(), j, [](const Entry& e, int c) { return e.col < c; });
    if (it != r.end() && it->col == j) return it->value;
    return r.insert(it, {j, T{}})->value;
  }

  // Adds cell (i, j) behind every cell of row i (j above all its columns).
  void append(int i, int j, const T& value) { rows_[index(i)].push_back({j, value}); }

 private:
  static std::size_t index(int i) { return static_cast<std::size_t>(i - 1); }
  std::vector<std::vector<Entry>> rows_;
  int n_ = 0;
};

}  // namespace cg
