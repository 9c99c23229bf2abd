#include "geometry/neighbour_grid.hpp"

#include <algorithm>
#include <cmath>

namespace cg {
namespace {

// Coordinates beyond this (far outside any structure, a hundred thousand
// times the size of the largest assembly) are not put in cells: their cell
// index could overflow. Such points are candidates of every query instead.
constexpr double coordinate_limit = 1e9;

// Candidates are kept up to the reach plus one part in a million plus 1e-6 A:
// far above any difference in rounding between this test and the caller's
// own, far below any distance that matters.
constexpr double relative_margin = 1e-6;
constexpr double absolute_margin = 1e-6;

// At most this many cells per point (plus a few): a spread-out set of points
// gets larger cells rather than a grid mostly empty.
constexpr std::size_t cells_per_point = 8;
constexpr std::size_t extra_cells = 64;

bool tame(const Vec3& p) {
  for (double c : p)
    if (!(std::abs(c) <= coordinate_limit)) return false;  // also false for NaN
  return true;
}

double squared_distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void NeighbourGrid::build(const std::vector<Vec3>& points, int first, int last, double reach) {
  points_ = &points;
  first_ = first;
  last_ = last;
  wild_.clear();
  items_.clear();
  cell_start_.clear();
  all_ = !std::isfinite(reach);
  if (all_ || last < first) return;
  const double loose = std::max(reach, 0.0) * (1.0 + relative_margin) + absolute_margin;
  reach_squared_ = loose * loose;

  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  bool any = false;
  for (int k = first; k <= last; ++k) {
    const Vec3& p = points[static_cast<std::size_t>(k)];
    if (!tame(p)) {
      wild_.push_back(k);
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      lo[c] = any ? std::min(lo[c], p[c]) : p[c];
      hi[c] = any ? std::max(hi[c], p[c]) : p[c];
    }
    any = true;
  }
  origin_ = lo;
  const std::size_t count = static_cast<std::size_t>(last - first + 1);
  const std::size_t cap = cells_per_point * count + extra_cells;
  // Cells at least as wide as the (loose) reach, so that every point within
  // it lies in the 27 cells around the query; two spare layers absorb the
  // rounding of the cell index at the top edge.
  cell_ = loose * (1.0 + relative_margin) + absolute_margin;
  for (;;) {
    std::size_t total = 1;
    for (int c = 0; c < 3; ++c) {
      dims_[c] = static_cast<int>(std::floor((hi[c] - lo[c]) / cell_)) + 2;
      total *= static_cast<std::size_t>(dims_[c]);
    }
    if (total <= cap) break;
    cell_ *= 2.0;
  }

  const auto cell_of = [&](const Vec3& p) {
    std::size_t index = 0;
    for (int c = 0; c < 3; ++c) {
      const int k = std::clamp(static_cast<int>(std::floor((p[c] - origin_[c]) / cell_)), 0, dims_[c] - 1);
      index = index * static_cast<std::size_t>(dims_[c]) + static_cast<std::size_t>(k);
    }
    return index;
  };
  const std::size_t total = static_cast<std::size_t>(dims_[0]) * dims_[1] * dims_[2];
  cell_start_.assign(total + 1, 0);
  for (int k = first; k <= last; ++k) {
    const Vec3& p = points[static_cast<std::size_t>(k)];
    if (tame(p)) ++cell_start_[cell_of(p) + 1];
  }
  for (std::size_t c = 0; c < total; ++c) cell_start_[c + 1] += cell_start_[c];
  items_.resize(static_cast<std::size_t>(cell_start_[total]));
  std::vector<std::int32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
  for (int k = first; k <= last; ++k) {
    const Vec3& p = points[static_cast<std::size_t>(k)];
    if (tame(p)) items_[static_cast<std::size_t>(fill[cell_of(p)]++)] = k;
  }
}

void NeighbourGrid::candidates(const Vec3& q, std::vector<int>& out) const {
  out.clear();
  if (all_ || !tame(q)) {
    for (int k = first_; k <= last_; ++k) out.push_back(k);
    return;
  }
  if (last_ < first_) return;
  int lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    // In double until clamped, so that a query far outside the box cannot
    // overflow an int.
    const double t = std::floor((q[c] - origin_[c]) / cell_);
    lo[c] = static_cast<int>(std::clamp(t - 1.0, 0.0, static_cast<double>(dims_[c])));
    hi[c] = static_cast<int>(std::clamp(t + 1.0, -1.0, static_cast<double>(dims_[c] - 1)));
  }
  const std::vector<Vec3>& points = *points_;
  for (int x = lo[0]; x <= hi[0]; ++x)
    for (int y = lo[1]; y <= hi[1]; ++y) {
      const std::size_t row = (static_cast<std::size_t>(x) * dims_[1] + y) * dims_[2];
      for (int z = lo[2]; z <= hi[2]; ++z) {
        const std::size_t c = row + static_cast<std::size_t>(z);
        for (std::int32_t s = cell_start_[c]; s < cell_start_[c + 1]; ++s) {
          const int k = items_[static_cast<std::size_t>(s)];
          if (squared_distance(points[static_cast<std::size_t>(k)], q) <= reach_squared_) out.push_back(k);
        }
      }
    }
  out.insert(out.end(), wild_.begin(), wild_.end());
  std::sort(out.begin(), out.end());
}

}  // namespace cg
