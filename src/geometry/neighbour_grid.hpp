// Neighbour search by cell list: for every query point, the points that may
// lie within a fixed reach of it, in increasing index order.
//
// Each list is a superset: it holds every point within the reach (with a
// margin far above rounding) and, since a distance to them decides nothing
// reliably, every point whose coordinates are not finite numbers or are too
// large for a cell index; a query point of that kind lists every point. The
// caller applies its own exact distance test to each listed point, so
// results are the same as those of a scan over all points whenever that scan
// skips every point farther than the reach. The work is linear in the number
// of points and pairs found (for points at protein density): the points are
// visited in increasing index and each is handed to the queries near it, so
// every list comes out in order without sorting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/vec3.hpp"

namespace cg {

// What a search builds on the way to its lists: the cell list of the
// queries and the pairs found. Kept with the lists so that a search repeated
// on one NeighbourLists (one per thread, reused over a batch of structures)
// writes into memory it already holds instead of fresh pages.
struct NeighbourSearchBuffers {
  // Cell list: queries of cell c are id[start[c] .. start[c+1]), their
  // coordinates side by side in x, y, z.
  std::vector<std::int32_t> start, id;
  std::vector<double> x, y, z;
  std::vector<std::size_t> cell_of_query;
  std::vector<std::int32_t> placed, unplaced, fill;
  // Direct test of small sets: one row of squared distances, and which
  // points are listed whatever their distance.
  std::vector<double> row_d2;
  std::vector<std::uint8_t> always;
  // Pairs (query, point) in the order found.
  std::vector<std::int32_t> pair_query, pair_point;
};

// The neighbour list of each query, addressed by the query's index.
struct NeighbourLists {
  int first = 0;                     // index of the first query
  std::vector<std::int32_t> start;   // list of query q: items[start[q-first] .. start[q-first+1])
  std::vector<std::int32_t> items;
  NeighbourSearchBuffers buffers;

  std::span<const std::int32_t> operator[](int q) const {
    const std::size_t k = static_cast<std::size_t>(q - first);
    return {items.data() + start[k], items.data() + start[k + 1]};
  }
};

// How the pairs are found: automatic chooses; grid always builds the cell
// list; every_pair tests every (query, point) pair. All three give the same
// lists.
enum class NeighbourMethod { automatic, grid, every_pair };

// Lists, for every query queries[qfirst..qlast], the indexes k in
// first..last of points[k] within `reach` of it, ascending. A reach that is
// not a finite number lists every point for every query. With later_only
// the queries are the points themselves (same vector, same indexes) and
// each lists only the points after it, k > q: every pair once (the query
// range must lie inside the point range).
//
// The automatic choice tests every pair directly when there are few (up to
// direct_pairs_limit: about 510 residues against themselves) or when the
// grid would scan a large share of them anyway (the reach wide against the
// spread of the queries, as for a 16 A reach over a chain of a few hundred
// residues): the direct test of a pair costs a fraction of the grid's,
// takes no branch that depends on where the points lie (the grid's short
// scans of cells are mispredicted often), and its lists come out in order
// without sorting.
inline constexpr std::size_t direct_pairs_limit = std::size_t{1} << 18;
void find_neighbours(const std::vector<Vec3>& points, int first, int last, const std::vector<Vec3>& queries,
                     int qfirst, int qlast, double reach, NeighbourLists& out, bool later_only = false,
                     NeighbourMethod method = NeighbourMethod::automatic);

}  // namespace cg
