// NeighbourGrid: a cell list over a set of points that gives, for a query
// point, every point that may lie within a fixed reach of it, in increasing
// index order.
//
// The answer is a superset: it holds every point within the reach (with a
// margin far above rounding) and, since a distance to them decides nothing
// reliably, every point whose coordinates are not finite numbers or are too
// large for a cell index; a query point of that kind gets every point. The
// caller applies its own exact distance test to each candidate, so results
// are the same as those of a scan over all points whenever that scan skips
// every point farther than the reach. Building is linear in the number of
// points; a query looks at the 27 cells around the query point.
#pragma once
#include <cstdint>
#include <vector>

#include "core/vec3.hpp"

namespace cg {

class NeighbourGrid {
 public:
  // Indexes points[first..last] (inclusive). A reach that is not a finite
  // number makes every query return all of them.
  void build(const std::vector<Vec3>& points, int first, int last, double reach);

  // Replaces `out` with the candidates within the reach of q, ascending.
  void candidates(const Vec3& q, std::vector<int>& out) const;

 private:
  const std::vector<Vec3>* points_ = nullptr;
  int first_ = 0, last_ = -1;
  bool all_ = true;              // every query returns every point
  double reach_squared_ = 0.0;   // candidate test, with its margin
  double cell_ = 1.0;            // cell edge, at least the reach
  Vec3 origin_{};
  int dims_[3] = {0, 0, 0};
  std::vector<std::int32_t> cell_start_;  // points of cell c: items_[cell_start_[c] .. cell_start_[c+1])
  std::vector<std::int32_t> items_;
  std::vector<std::int32_t> wild_;  // points with no place in the grid
};

}  // namespace cg
