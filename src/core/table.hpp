// Table: a dense array of doubles with 1-based indices and the first index
// varying fastest in storage, the order in which parameter files list cells.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace cg {

template <std::size_t Rank>
struct Table {
  std::array<int, Rank> dims{};
  std::vector<double> cells;

  Table() = default;
  explicit Table(std::array<int, Rank> d) : dims(d), cells(size_of(d), 0.0) {}

  template <typename... I>
  double& operator()(I... idx) {
    return cells[offset(idx...)];
  }
  template <typename... I>
  const double& operator()(I... idx) const {
    return cells[offset(idx...)];
  }

  // True when every index lies in 1..dims.
  template <typename... I>
  bool in_bounds(I... idx) const {
    static_assert(sizeof...(I) == Rank);
    const int ix[] = {static_cast<int>(idx)...};
    for (std::size_t r = 0; r < Rank; ++r)
      if (ix[r] < 1 || ix[r] > dims[r]) return false;
    return true;
  }

  template <typename... I>
  std::size_t offset(I... idx) const {
    return offset_in(dims, idx...);
  }

  // The offset of a cell in a table of sizes d. A loop that reads many
  // cells holds a copy of the sizes (and of cells.data()) in locals, which
  // the compiler then keeps in registers rather than reloading them from
  // the table after every call it cannot see into.
  template <typename... I>
  static std::size_t offset_in(const std::array<int, Rank>& d, I... idx) {
    static_assert(sizeof...(I) == Rank);
    const int ix[] = {static_cast<int>(idx)...};
    // Horner's rule from the last index: one multiplication per index
    // after the first, no running stride.
    std::size_t off = static_cast<std::size_t>(ix[Rank - 1] - 1);
    for (std::size_t r = Rank - 1; r-- > 0;)
      off = off * static_cast<std::size_t>(d[r]) + static_cast<std::size_t>(ix[r] - 1);
    return off;
  }

 private:
  static std::size_t size_of(const std::array<int, Rank>& d) {
    std::size_t s = 1;
    for (int x : d) s *= static_cast<std::size_t>(x);
    return s;
  }
};

}  // namespace cg
