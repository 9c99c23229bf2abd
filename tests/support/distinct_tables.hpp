// Tables whose every cell holds a different value, so that a test summing
// cells notices a wrong index or a different order of additions.
#pragma once
#include <cmath>
#include <cstddef>

#include "core/table.hpp"

namespace cg::test {

// Cell m (0-based storage position) gets salt + sqrt(m + 2): distinct,
// irrational, so that sums are sensitive to the order in which they are made.
template <std::size_t Rank>
void fill_distinct(Table<Rank>& table, double salt = 0.0) {
  for (std::size_t m = 0; m < table.cells.size(); ++m) table.cells[m] = salt + std::sqrt(static_cast<double>(m) + 2.0);
}

}  // namespace cg::test
