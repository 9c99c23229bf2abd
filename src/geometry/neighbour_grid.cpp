#include "geometry/neighbour_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The placeable queries sorted by cell, coordinates side by side in that
// order (held in the search buffers); cells at least as wide as the (loose)
// reach, so that every query within the reach of a point lies in the 27
// cells around it. Within a cell the queries keep increasing index.
struct Grid {
  double cell = 1.0;
  Vec3 origin{};
  int dims[3] = {1, 1, 1};

  double coordinate(const Vec3& p, int c) const { return std::floor((p[c] - origin[c]) / cell); }
  std::size_t cell_of(const Vec3& p) const {
    std::size_t index = 0;
    for (int c = 0; c < 3; ++c) {
      const double k = std::clamp(coordinate(p, c), 0.0, static_cast<double>(dims[c] - 1));
      index = index * static_cast<std::size_t>(dims[c]) + static_cast<std::size_t>(k);
    }
    return index;
  }
};

// The cells of the grid over the placed queries: origin, width and count
// along each axis.
Grid grid_shape(const std::vector<Vec3>& queries, double loose, const std::vector<std::int32_t>& placed) {
  Grid grid;
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  for (std::size_t n = 0; n < placed.size(); ++n) {
    const Vec3& p = queries[static_cast<std::size_t>(placed[n])];
    for (int c = 0; c < 3; ++c) {
      lo[c] = n == 0 ? p[c] : std::min(lo[c], p[c]);
      hi[c] = n == 0 ? p[c] : std::max(hi[c], p[c]);
    }
  }
  grid.origin = lo;
  const std::size_t cap = cells_per_point * placed.size() + extra_cells;
  // Two spare layers absorb the rounding of the cell index at the top edge.
  grid.cell = loose * (1.0 + relative_margin) + absolute_margin;
  // The cell count is worked out in double, so that a wide spread of points
  // against a small reach cannot overflow it; the cells grow until it fits.
  for (;;) {
    double cells = 1.0, per_axis[3];
    for (int c = 0; c < 3; ++c) {
      per_axis[c] = std::floor((hi[c] - lo[c]) / grid.cell) + 2.0;
      cells *= per_axis[c];
    }
    if (cells <= static_cast<double>(cap)) {
      for (int c = 0; c < 3; ++c) grid.dims[c] = static_cast<int>(per_axis[c]);
      break;
    }
    grid.cell *= 2.0;
  }
  return grid;
}

// Share of the queries a point's scan of its 27 cells covers, were the
// queries spread evenly: 3 of the cells along each axis.
double scanned_share(const Grid& grid) {
  double share = 1.0;
  for (int c = 0; c < 3; ++c) share *= std::min(3.0, static_cast<double>(grid.dims[c])) / grid.dims[c];
  return share;
}

// Sorts the placed queries into the cells of the grid.
void fill_grid(const std::vector<Vec3>& queries, const Grid& grid, NeighbourSearchBuffers& b) {
  const std::vector<std::int32_t>& placed = b.placed;
  std::size_t total = 1;
  for (int c = 0; c < 3; ++c) total *= static_cast<std::size_t>(grid.dims[c]);
  std::vector<std::size_t>& cell = b.cell_of_query;
  cell.resize(placed.size());
  b.start.assign(total + 1, 0);
  for (std::size_t n = 0; n < placed.size(); ++n) {
    cell[n] = grid.cell_of(queries[static_cast<std::size_t>(placed[n])]);
    ++b.start[cell[n] + 1];
  }
  for (std::size_t c = 0; c < total; ++c) b.start[c + 1] += b.start[c];
  b.id.resize(placed.size());
  b.x.resize(placed.size());
  b.y.resize(placed.size());
  b.z.resize(placed.size());
  b.fill.assign(b.start.begin(), b.start.end() - 1);
  for (std::size_t n = 0; n < placed.size(); ++n) {
    const std::size_t at = static_cast<std::size_t>(b.fill[cell[n]]++);
    const Vec3& q = queries[static_cast<std::size_t>(placed[n])];
    b.id[at] = placed[n];
    b.x[at] = q[0];
    b.y[at] = q[1];
    b.z[at] = q[2];
  }
}

// One row of the direct test: the squared distances row[k] of the points
// (coordinates side by side) from the query, for k < len, then first_index
// + k written to out (room for len items) for every k within the limit,
// always[k] set (always may be null: none is), or `every` set, in order.
// Returns how many. A not-a-number distance is not within the limit. The
// distances are one loop the compiler vectorises (the same operations in
// the same order, so the same numbers); the list is taken without a branch
// per point.
struct DirectRow {
  const double *x, *y, *z;
  const std::uint8_t* always;
  double* row;
  std::size_t len;
  std::int32_t first_index;
};

inline __attribute__((always_inline)) void squared_distances(const DirectRow& r, const Vec3& a) {
  const double ax = a[0], ay = a[1], az = a[2];
  const double* __restrict x = r.x;
  const double* __restrict y = r.y;
  const double* __restrict z = r.z;
  double* __restrict row = r.row;
  const std::size_t len = r.len;
  for (std::size_t k = 0; k < len; ++k) {
    const double dx = x[k] - ax, dy = y[k] - ay, dz = z[k] - az;
    row[k] = dx * dx + dy * dy + dz * dz;
  }
}

// The fields of the row are read into locals first: the stores of the
// kept indexes could otherwise alias them and force a reload per point.
std::size_t keep_within(const DirectRow& r, std::size_t from, bool every, double limit, std::int32_t* out) {
  const double* row = r.row;
  const std::uint8_t* always = r.always;
  const std::size_t len = r.len;
  const std::int32_t first_index = r.first_index;
  std::size_t count = 0;
  for (std::size_t k = from; k < len; ++k) {
    out[count] = first_index + static_cast<std::int32_t>(k);
    count += static_cast<std::size_t>(every | (row[k] <= limit) | (always != nullptr && always[k] != 0));
  }
  return count;
}

std::size_t row_within(const DirectRow& r, const Vec3& a, bool every, double limit, std::int32_t* out) {
  squared_distances(r, a);
  return keep_within(r, 0, every, limit, out);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with AVX2 (picked when the machine has it): four distances at a
// time, and the four comparisons make a 4-bit mask whose set bits a table
// turns into the kept indexes, one store for four points (items past the
// count are overwritten later or cut off). Element-wise vector arithmetic
// rounds like scalar arithmetic, so both give the same lists.
struct KeptPositions {
  alignas(16) std::int32_t at[16][4];
  constexpr KeptPositions() : at{} {
    for (int mask = 0; mask < 16; ++mask) {
      int n = 0;
      for (int bit = 0; bit < 4; ++bit)
        if (mask & (1 << bit)) at[mask][n++] = bit;
    }
  }
};
constexpr KeptPositions kept_positions;

__attribute__((target("avx2,popcnt"))) std::size_t row_within_avx2(const DirectRow& r, const Vec3& a, bool every,
                                                                    double limit, std::int32_t* out) {
  squared_distances(r, a);
  const double* row = r.row;
  const std::uint8_t* always = r.always;
  const std::size_t len = r.len;
  const std::int32_t first_index = r.first_index;
  const __m256d limits = _mm256_set1_pd(limit);
  const int every_mask = every ? 15 : 0;
  std::size_t count = 0, k = 0;
  for (; k + 4 <= len; k += 4) {
    int mask = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(row + k), limits, _CMP_LE_OQ));
    if (always != nullptr) {
      std::uint32_t flags;  // always[k..k+3], one byte each, 0 or 1
      std::memcpy(&flags, always + k, sizeof flags);
      mask |= static_cast<int>((flags & 1u) | ((flags >> 7) & 2u) | ((flags >> 14) & 4u) | ((flags >> 21) & 8u));
    }
    mask |= every_mask;
    const __m128i base = _mm_set1_epi32(first_index + static_cast<std::int32_t>(k));
    const __m128i at = _mm_load_si128(reinterpret_cast<const __m128i*>(kept_positions.at[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count), _mm_add_epi32(base, at));
    count += static_cast<std::size_t>(_mm_popcnt_u32(static_cast<unsigned>(mask)));
  }
  return count + keep_within(r, k, every, limit, out + count);
}
#endif

std::size_t best_row_within(const DirectRow& r, const Vec3& a, bool every, double limit, std::int32_t* out) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  if (avx2) return row_within_avx2(r, a, every, limit, out);
#endif
  return row_within(r, a, every, limit, out);
}

// The same lists as the grid gives, by testing every pair: the points
// within the loose reach, and every point when either of the two cannot be
// placed in a cell. A point that cannot be placed counts as at distance 0
// (always listed).
void list_every_pair(const std::vector<Vec3>& points, int first, int last, const std::vector<Vec3>& queries,
                     int qfirst, int qlast, double reach_squared, bool finite_reach, bool later_only,
                     NeighbourLists& out) {
  NeighbourSearchBuffers& b = out.buffers;
  const std::size_t np = static_cast<std::size_t>(last - first + 1);
  b.x.resize(np);
  b.y.resize(np);
  b.z.resize(np);
  b.row_d2.resize(np);
  b.always.resize(np);
  bool some_always = false;
  for (std::size_t k = 0; k < np; ++k) {
    const Vec3& p = points[static_cast<std::size_t>(first) + k];
    b.x[k] = p[0];
    b.y[k] = p[1];
    b.z[k] = p[2];
    b.always[k] = placeable(p) ? 0 : 1;
    some_always = some_always || b.always[k] != 0;
  }
  for (int q = qfirst; q <= qlast; ++q) {
    const Vec3& a = queries[static_cast<std::size_t>(q)];
    const bool any = !finite_reach || !placeable(a);
    const std::size_t k0 = static_cast<std::size_t>(later_only ? std::max(first, q + 1) - first : 0);
    std::size_t count = out.items.size();
    if (k0 < np) {
      // Points that cannot be placed are rare: without them no flag is read.
      const DirectRow row{b.x.data() + k0, b.y.data() + k0, b.z.data() + k0,
                          some_always ? b.always.data() + k0 : nullptr, b.row_d2.data() + k0, np - k0,
                          first + static_cast<std::int32_t>(k0)};
      out.items.resize(count + (np - k0));
      count += best_row_within(row, a, any, reach_squared, out.items.data() + count);
      out.items.resize(count);
    }
    out.start[static_cast<std::size_t>(q - qfirst) + 1] = static_cast<std::int32_t>(count);
  }
}

// A point's scan of the grid costs several times the direct test of a pair
// (cells to walk, a branch per query): the grid pays only when a point's 27
// cells hold well under this share of the queries.
constexpr double grid_share_limit = 0.25;

}  // namespace

void find_neighbours(const std::vector<Vec3>& points, int first, int last, const std::vector<Vec3>& queries,
                     int qfirst, int qlast, double reach, NeighbourLists& out, bool later_only,
                     NeighbourMethod method) {
  out.first = qfirst;
  out.items.clear();
  const std::size_t nq = qlast >= qfirst ? static_cast<std::size_t>(qlast - qfirst + 1) : 0;
  out.start.assign(nq + 1, 0);
  if (nq == 0 || last < first) return;

  const bool finite_reach = std::isfinite(reach);
  const double loose = std::max(reach, 0.0) * (1.0 + relative_margin) + absolute_margin;
  const double reach_squared = loose * loose;
  const std::size_t np = static_cast<std::size_t>(last - first + 1);
  bool direct = method == NeighbourMethod::every_pair ||
                (method == NeighbourMethod::automatic && nq * np <= direct_pairs_limit);
  NeighbourSearchBuffers& b = out.buffers;
  std::vector<std::int32_t>& placed = b.placed;
  std::vector<std::int32_t>& unplaced = b.unplaced;
  Grid grid;
  if (!direct) {
    placed.clear();
    unplaced.clear();
    for (int q = qfirst; q <= qlast; ++q)
      (finite_reach && placeable(queries[static_cast<std::size_t>(q)]) ? placed : unplaced).push_back(q);
    // Without placed queries (a reach that is no finite number, or no query
    // with a place) every pair is listed: the default one-cell grid says so.
    if (!placed.empty()) grid = grid_shape(queries, loose, placed);
    direct = method == NeighbourMethod::automatic && scanned_share(grid) >= grid_share_limit;
  }
  if (direct) {
    list_every_pair(points, first, last, queries, qfirst, qlast, reach_squared, finite_reach, later_only, out);
    return;
  }
  if (!placed.empty()) fill_grid(queries, grid, b);

  // Found pairs (query, point), points ascending; a stable counting sort by
  // query then gives each list in point order.
  std::vector<std::int32_t>& pair_query = b.pair_query;
  std::vector<std::int32_t>& pair_point = b.pair_point;
  // The pair vectors are room, grown by doubling and never cut during the
  // search; pairs holds how many are found. A cell is scanned with room for
  // all its queries, each written and kept or not without a branch.
  std::size_t pairs = 0;
  const auto make_room = [&](std::size_t more) {
    if (pair_query.size() >= pairs + more) return;
    const std::size_t size = std::max(2 * pair_query.size(), pairs + more);
    pair_query.resize(size);
    pair_point.resize(size);
  };
  const auto found = [&](int q, int k) {
    make_room(1);
    pair_query[pairs] = q;
    pair_point[pairs] = k;
    ++pairs;
  };
  const std::int32_t* cell_start = b.start.data();
  const std::int32_t* cell_ids = b.id.data();
  const double* cell_x = b.x.data();
  const double* cell_y = b.y.data();
  const double* cell_z = b.z.data();

  // With later_only a query takes only points after it: the scan of a cell
  // stops at the first query not before the point.
  const int none_after = std::numeric_limits<int>::max();
  for (int k = first; k <= last; ++k) {
    const Vec3& p = points[static_cast<std::size_t>(k)];
    const int stop = later_only ? k : none_after;
    if (!placed.empty()) {
      if (!placeable(p)) {
        for (std::int32_t q : placed) {
          if (q >= stop) break;
          found(q, k);
        }
      } else {
        int lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
          // In double until clamped, so that a point far outside the grid
          // cannot overflow an int.
          const double t = grid.coordinate(p, c);
          lo[c] = static_cast<int>(std::clamp(t - 1.0, 0.0, static_cast<double>(grid.dims[c])));
          hi[c] = static_cast<int>(std::clamp(t + 1.0, -1.0, static_cast<double>(grid.dims[c] - 1)));
        }
        const double px = p[0], py = p[1], pz = p[2];
        for (int cx = lo[0]; cx <= hi[0]; ++cx)
          for (int cy = lo[1]; cy <= hi[1]; ++cy) {
            const std::size_t row = (static_cast<std::size_t>(cx) * grid.dims[1] + cy) * grid.dims[2];
            // Ids restart at each cell, so the early stop applies per cell.
            for (int cz = lo[2]; cz <= hi[2]; ++cz) {
              const std::size_t c = row + static_cast<std::size_t>(cz);
              const std::size_t cell_begin = static_cast<std::size_t>(cell_start[c]);
              const std::size_t cell_end = static_cast<std::size_t>(cell_start[c + 1]);
              make_room(cell_end - cell_begin);
              std::int32_t* query_out = pair_query.data();
              std::int32_t* point_out = pair_point.data();
              for (std::size_t s = cell_begin; s < cell_end; ++s) {
                if (cell_ids[s] >= stop) break;
                const double dx = px - cell_x[s], dy = py - cell_y[s], dz = pz - cell_z[s];
                query_out[pairs] = cell_ids[s];
                point_out[pairs] = k;
                pairs += static_cast<std::size_t>(dx * dx + dy * dy + dz * dz <= reach_squared);
              }
            }
          }
      }
    }
    for (std::int32_t q : unplaced) {
      if (q >= stop) break;
      found(q, k);
    }
  }

  for (std::size_t m = 0; m < pairs; ++m) ++out.start[static_cast<std::size_t>(pair_query[m] - qfirst) + 1];
  for (std::size_t q = 0; q < nq; ++q) out.start[q + 1] += out.start[q];
  out.items.resize(pairs);
  std::vector<std::int32_t>& fill = b.fill;
  fill.assign(out.start.begin(), out.start.end() - 1);
  for (std::size_t m = 0; m < pairs; ++m)
    out.items[static_cast<std::size_t>(fill[static_cast<std::size_t>(pair_query[m] - qfirst)]++)] = pair_point[m];
}

}  // namespace cg
