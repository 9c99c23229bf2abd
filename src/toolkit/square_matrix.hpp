// SquareMatrix: an n x n matrix addressed m(i, j) from 1, row i contiguous,
// for the residue-pair matrices of the toolkit (hydrogen bonds, bridges,
// strand pairing, pair distances).
#pragma once
#include <cstddef>
#include <vector>

namespace cg {

template <typename T>
struct SquareMatrix {
  int n = 0;
  std::vector<T> cells;

  SquareMatrix() = default;
  explicit SquareMatrix(int size, T fill = T{})
      : n(size), cells(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), fill) {}

  std::size_t offset(int i, int j) const {
    return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j - 1);
  }
  T& operator()(int i, int j) { return cells[offset(i, j)]; }
  const T& operator()(int i, int j) const { return cells[offset(i, j)]; }
};

}  // namespace cg
