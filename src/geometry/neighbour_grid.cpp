#include "geometry/neighbour_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace cg {
namespace {

// Coordinates beyond this (far outside any structure, a hundred thousand
// times the size of the largest assembly) are not put in cells: their cell
// index could overflow. Such points are near every query instead.
constexpr double coordinate_limit = 1e9;

// Points are listed up to the reach plus one part in a million plus 1e-6 A:
// far above any difference in rounding between this test and the caller's
// own, far below any distance that matters.
constexpr double relative_margin = 1e-6;
constexpr double absolute_margin = 1e-6;

// At most this many cells per query point (plus a few): a spread-out set
// gets larger cells rather than a grid mostly empty.
constexpr std::size_t cells_per_point = 8;
constexpr std::size_t extra_cells = 64;

bool placeable(const Vec3& p) {
  for (double c : p)
    if (!(std::abs(c) <= coordinate_limit)) return false;  // also false for NaN
  return true;
}

double squared_distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Cells of a fixed edge (at least half the loose reach) holding query
// points, each cell a linked list; a point looks at the cells within two of
// its own whose box comes within the reach.
struct Grid {
  double cell = 1.0;
  double reach_squared = 0.0;
  Vec3 origin{};
  int dims[3] = {1, 1, 1};
  std::vector<std::int32_t> head;  // first query of each cell, -1 when empty
  std::vector<std::int32_t> next;  // next query of the same cell, by query index - base
  int base = 0;

  double coordinate(const Vec3& p, int c) const { return std::floor((p[c] - origin[c]) / cell); }
  std::size_t cell_of(const Vec3& p) const {
    std::size_t index = 0;
    for (int c = 0; c < 3; ++c) {
      const double k = std::clamp(coordinate(p, c), 0.0, static_cast<double>(dims[c] - 1));
      index = index * static_cast<std::size_t>(dims[c]) + static_cast<std::size_t>(k);
    }
    return index;
  }
  void insert(int q, const Vec3& p) {
    const std::size_t c = cell_of(p);
    next[static_cast<std::size_t>(q - base)] = head[c];
    head[c] = q;
  }

  // Calls f(q) for every inserted query within the loose reach of p.
  template <class F>
  void for_each_near(const std::vector<Vec3>& queries, const Vec3& p, F f) const {
    int lo[3], hi[3], offset_cell[3];
    // gap[c][d + 2]: squared distance along axis c from p to the cells d
    // away from its own (0 for its own cell).
    double gap[3][5];
    for (int c = 0; c < 3; ++c) {
      // In double until clamped, so that a point far outside the grid cannot
      // overflow an int.
      const double t = coordinate(p, c);
      const double offset = (p[c] - origin[c]) / cell - t;  // position inside its own cell, 0..1
      lo[c] = static_cast<int>(std::clamp(t - 2.0, 0.0, static_cast<double>(dims[c])));
      hi[c] = static_cast<int>(std::clamp(t + 2.0, -1.0, static_cast<double>(dims[c] - 1)));
      for (int d = -2; d <= 2; ++d) {
        const double g = d > 0 ? (d - offset) * cell : d < 0 ? (-d - 1 + offset) * cell : 0.0;
        gap[c][d + 2] = g * g;
      }
      offset_cell[c] = static_cast<int>(std::clamp(t, -4.0, static_cast<double>(dims[c]) + 4.0));
    }
    for (int x = lo[0]; x <= hi[0]; ++x) {
      const double gx = gap[0][x - offset_cell[0] + 2];
      for (int y = lo[1]; y <= hi[1]; ++y) {
        const double gy = gx + gap[1][y - offset_cell[1] + 2];
        if (gy > reach_squared) continue;
        const std::size_t row = (static_cast<std::size_t>(x) * dims[1] + y) * dims[2];
        for (int z = lo[2]; z <= hi[2]; ++z) {
          // A cell whose box lies beyond the reach holds nothing near; the
          // margin of the cell edge keeps rounding on the near side.
          if (gy + gap[2][z - offset_cell[2] + 2] > reach_squared) continue;
          for (std::int32_t q = head[row + static_cast<std::size_t>(z)]; q >= 0;
               q = next[static_cast<std::size_t>(q - base)])
            if (squared_distance(p, queries[static_cast<std::size_t>(q)]) <= reach_squared) f(q);
        }
      }
    }
  }
};

// Sizes the grid for the placeable queries (empty when there are none).
void size_grid(const std::vector<Vec3>& queries, const std::vector<std::int32_t>& placed, double loose, int qfirst,
               int qlast, Grid& grid) {
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  for (std::size_t n = 0; n < placed.size(); ++n) {
    const Vec3& p = queries[static_cast<std::size_t>(placed[n])];
    for (int c = 0; c < 3; ++c) {
      lo[c] = n == 0 ? p[c] : std::min(lo[c], p[c]);
      hi[c] = n == 0 ? p[c] : std::max(hi[c], p[c]);
    }
  }
  grid.origin = lo;
  grid.reach_squared = loose * loose;
  const std::size_t cap = cells_per_point * placed.size() + extra_cells;
  // Every query within the reach of a point lies within two cells of it;
  // two spare layers absorb the rounding of the cell index at the top edge.
  grid.cell = 0.5 * (loose * (1.0 + relative_margin) + absolute_margin);
  std::size_t total = 1;
  for (;;) {
    total = 1;
    for (int c = 0; c < 3; ++c) {
      grid.dims[c] = static_cast<int>(std::floor((hi[c] - lo[c]) / grid.cell)) + 2;
      total *= static_cast<std::size_t>(grid.dims[c]);
    }
    if (total <= cap) break;
    grid.cell *= 2.0;
  }
  grid.head.assign(total, -1);
  grid.base = qfirst;
  grid.next.assign(static_cast<std::size_t>(qlast - qfirst + 1), -1);
}

}  // namespace

void find_neighbours(const std::vector<Vec3>& points, int first, int last, const std::vector<Vec3>& queries,
                     int qfirst, int qlast, double reach, NeighbourLists& out, bool later_only) {
  out.first = qfirst;
  out.items.clear();
  const std::size_t nq = qlast >= qfirst ? static_cast<std::size_t>(qlast - qfirst + 1) : 0;
  out.start.assign(nq + 1, 0);
  if (nq == 0 || last < first) return;

  // Found pairs (query, point), points ascending; a stable counting sort by
  // query then gives each list in point order.
  std::vector<std::int32_t> pair_query, pair_point;
  const auto found = [&](int q, int k) {
    pair_query.push_back(q);
    pair_point.push_back(k);
  };

  const bool finite_reach = std::isfinite(reach);
  std::vector<std::int32_t> placed, unplaced;
  for (int q = qfirst; q <= qlast; ++q)
    (finite_reach && placeable(queries[static_cast<std::size_t>(q)]) ? placed : unplaced).push_back(q);
  const double loose = std::max(reach, 0.0) * (1.0 + relative_margin) + absolute_margin;
  Grid grid;
  if (!placed.empty()) size_grid(queries, placed, loose, qfirst, qlast, grid);

  // Queries in the grid, and those with no place in it (near every point).
  std::vector<std::int32_t> seen_unplaced;
  if (!later_only) {
    for (std::int32_t q : placed) grid.insert(q, queries[static_cast<std::size_t>(q)]);
    seen_unplaced = unplaced;
  }
  for (int k = first; k <= last; ++k) {
    const Vec3& p = points[static_cast<std::size_t>(k)];
    if (!placed.empty()) {
      if (!finite_reach || !placeable(p)) {
        for (std::int32_t q : placed)
          if (!later_only || q < k) found(q, k);
      } else {
        grid.for_each_near(queries, p, [&](int q) { found(q, k); });
      }
    }
    for (std::int32_t q : seen_unplaced) found(q, k);
    // Searching a set against itself for later points only: k becomes a
    // query once its own turn is over.
    if (later_only && k >= qfirst && k <= qlast) {
      if (finite_reach && placeable(p))
        grid.insert(k, p);
      else
        seen_unplaced.push_back(k);
    }
  }

  for (std::int32_t q : pair_query) ++out.start[static_cast<std::size_t>(q - qfirst) + 1];
  for (std::size_t q = 0; q < nq; ++q) out.start[q + 1] += out.start[q];
  out.items.resize(pair_query.size());
  std::vector<std::int32_t> fill(out.start.begin(), out.start.end() - 1);
  for (std::size_t m = 0; m < pair_query.size(); ++m)
    out.items[static_cast<std::size_t>(fill[static_cast<std::size_t>(pair_query[m] - qfirst)]++)] = pair_point[m];
}

}  // namespace cg
