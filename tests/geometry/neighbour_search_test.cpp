// The neighbour search that replaces the n x n pair arrays: the cell list
// finds every point within its reach in increasing order, the sparse rows
// keep their cells sorted, and on real structures the terms give the very
// same doubles from the held pairs as from every pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "core/sparse_rows.hpp"
#include "energy/packing.hpp"
#include "energy/pairwise.hpp"
#include "energy/three_body.hpp"
#include "energy/triplet.hpp"
#include "geometry/neighbour_grid.hpp"
#include "geometry/prepare.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"
#include "support/support.hpp"
#include "support/traces.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// Deterministic scatter of n points in a box of the given edge.
std::vector<Vec3> scattered_points(int n, double edge) {
  std::vector<Vec3> p(static_cast<std::size_t>(n));
  std::uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (Vec3& v : p) v = {edge * next(), edge * next(), edge * next()};
  return p;
}

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool finite_point(const Vec3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Coordinates the grid can give a cell (finite, at most 1e9 A from the origin).
bool placeable(const Vec3& p) {
  return finite_point(p) && std::abs(p[0]) <= 1e9 && std::abs(p[1]) <= 1e9 && std::abs(p[2]) <= 1e9;
}

TEST(NeighbourSearch, ListsEveryPointWithinReachInOrder) {
  struct Case {
    const char* what;
    int n;
    double edge, reach;
    std::vector<std::pair<int, Vec3>> overrides;  // points replaced before the search
  };
  const Case cases[] = {
      {"dense cloud", 400, 30.0, 9.0, {}},
      {"sparse cloud", 300, 500.0, 16.0, {}},
      {"reach wider than the box", 50, 5.0, 15.0, {}},
      {"zero reach, duplicate points", 60, 20.0, 0.0, {{7, {1, 1, 1}}, {8, {1, 1, 1}}}},
      {"zero reach, points a million A apart", 60, 20.0, 0.0, {{4, {-5e8, 5e8, -5e8}}, {6, {5e8, -5e8, 5e8}}}},
      {"one point far away", 200, 40.0, 7.5, {{3, {1e7, -1e7, 0}}, {30, {-1e6, 3, 3}}}},
      {"not-a-number and overflowing points", 200, 40.0, 7.5,
       {{5, {nan_value, 0, 0}}, {9, {0, inf_value, 0}}, {11, {1e300, 0, 0}}}},
      {"infinite reach", 40, 20.0, inf_value, {}},
      {"not-a-number reach", 40, 20.0, nan_value, {}},
  };
  for (const Case& c : cases) {
    std::vector<Vec3> points = scattered_points(c.n, c.edge);
    for (const auto& [k, p] : c.overrides) points[static_cast<std::size_t>(k)] = p;
    // Queries: the first 40 points (the same set searched against itself, as
    // the pair tables do) and a shifted copy of them (another set, as the
    // solvent and hydrogen-bond scans do); ranges inside the vectors.
    std::vector<Vec3> shifted(points.begin(), points.begin() + 40);
    for (Vec3& q : shifted) q[0] += 2.5;
    const int first = 2, last = c.n - 1;
    // Pass 0: the points searched against themselves; 1: another set of
    // queries; 2: the points against themselves, later points only. Each
    // through the grid and by testing every pair: the same lists.
    for (int pass = 0; pass <= 2; ++pass) {
      const std::vector<Vec3>& queries = pass == 1 ? shifted : points;
      const bool later_only = pass == 2;
      NeighbourLists lists, every_pair;
      find_neighbours(points, first, last, queries, first, 39, c.reach, lists, later_only, NeighbourMethod::grid);
      find_neighbours(points, first, last, queries, first, 39, c.reach, every_pair, later_only, NeighbourMethod::every_pair);
      EXPECT_EQ(lists.start, every_pair.start) << c.what << " " << pass;
      EXPECT_EQ(lists.items, every_pair.items) << c.what << " " << pass;
      for (int qi = first; qi <= 39; ++qi) {
        const Vec3& q = queries[static_cast<std::size_t>(qi)];
        const auto got = lists[qi];
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.what;
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << c.what;
        for (int k = first; k <= last; ++k) {
          const Vec3& p = points[static_cast<std::size_t>(k)];
          const bool listed = std::binary_search(got.begin(), got.end(), k);
          const double d = distance(p, q);
          if (later_only && k <= qi) {
            EXPECT_FALSE(listed) << c.what << " " << qi << " " << k;
            continue;
          }
          // Every point within reach, every point no distance can place, and
          // for a query with no place or a reach that is no number, all.
          if (d <= c.reach || !placeable(p) || !placeable(q) || !std::isfinite(c.reach)) {
            EXPECT_TRUE(listed) << c.what << " " << pass << " " << qi << " " << k;
          }
          // Nothing beyond the reach plus its small margin.
          if (listed && placeable(p) && placeable(q) && std::isfinite(c.reach)) {
            EXPECT_LE(d, c.reach + 1e-3) << c.what << " " << pass << " " << qi << " " << k;
          }
        }
      }
    }
  }
}

TEST(NeighbourSearch, EmptyRangesGiveEmptyLists) {
  const std::vector<Vec3> points = scattered_points(30, 50.0);
  NeighbourLists lists;
  find_neighbours(points, 5, 4, points, 0, 29, 4.0, lists);
  for (int q = 0; q <= 29; ++q) EXPECT_TRUE(lists[q].empty());
  find_neighbours(points, 0, 29, points, 3, 2, 4.0, lists);
  EXPECT_TRUE(lists.items.empty());
}

TEST(SparseRows, CellsStaySortedAndResetEmptiesRows) {
  SparseRows<int> rows;
  rows.reset(4);
  rows.append(2, 3, 30);
  rows.append(2, 9, 90);
  rows.at(2, 5) = 50;
  rows.at(2, 1) = 10;
  rows.at(2, 9) += 1;
  std::vector<int> cols, values;
  for (const auto& e : rows.row(2)) cols.push_back(e.col), values.push_back(e.value);
  EXPECT_EQ(cols, (std::vector<int>{1, 3, 5, 9}));
  EXPECT_EQ(values, (std::vector<int>{10, 30, 50, 91}));
  ASSERT_NE(rows.find(2, 5), nullptr);
  EXPECT_EQ(*rows.find(2, 5), 50);
  EXPECT_EQ(rows.find(2, 4), nullptr);
  EXPECT_EQ(rows.find(1, 5), nullptr);
  rows.reset(6);
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(rows.row(i).empty());
}

// Cells written in any order (rows out of order, columns out of order,
// cells written twice) read back as a plain map of the same writes holds,
// row by row in increasing column; reset empties every row and the table
// is written again from scratch.
TEST(SparseRows, WritesInAnyRowOrderReadBackAsAMap) {
  SparseRows<int> rows;
  std::uint64_t state = 99;
  const auto next = [&](int below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(below));
  };
  for (int round = 0; round < 3; ++round) {
    const int n = 20 + 7 * round;
    rows.reset(n);
    std::map<std::pair<int, int>, int> model;
    for (int k = 0; k < 400; ++k) {
      const int i = 1 + next(n), j = 1 + next(n), v = next(1000);
      if (k % 3 == 0 && (model.empty() || std::prev(model.end())->first < std::pair{i, j})) {
        rows.append(i, j, v);  // behind every cell written so far
      } else {
        rows.at(i, j) = v;
      }
      model[{i, j}] = v;
    }
    for (int i = 1; i <= n; ++i) {
      std::vector<std::pair<int, int>> expected, got;
      for (const auto& [cell, v] : model)
        if (cell.first == i) expected.push_back({cell.second, v});
      for (const auto& e : rows.row(i)) got.push_back({e.col, e.value});
      EXPECT_EQ(got, expected) << "round " << round << " row " << i;
      for (int j = 1; j <= n; ++j) {
        const auto it = model.find({i, j});
        const int* v = rows.find(i, j);
        ASSERT_EQ(v != nullptr, it != model.end()) << i << "," << j;
        if (v != nullptr) {
          EXPECT_EQ(*v, it->second);
        }
      }
    }
  }
}

// A list of cells sorted into rows: each row keeps the order of the list;
// rows with no cell are empty.
TEST(SparseRows, AssignByRowKeepsTheListOrderWithinEachRow) {
  SparseRows<int> rows;
  rows.reset(3);
  rows.append(1, 2, 5);  // replaced by the assignment
  const std::vector<SparseRows<int>::Cell> cells = {{4, 1, 41}, {2, 5, 25}, {4, 3, 43}, {1, 6, 16}, {4, 6, 46},
                                                    {2, 7, 27}};
  rows.assign_by_row(6, cells);
  EXPECT_EQ(rows.size(), 6);
  const std::vector<std::vector<std::pair<int, int>>> expected = {
      {{6, 16}}, {{5, 25}, {7, 27}}, {}, {{1, 41}, {3, 43}, {6, 46}}, {}, {}};
  for (int i = 1; i <= 6; ++i) {
    std::vector<std::pair<int, int>> got;
    for (const auto& e : rows.row(i)) got.push_back({e.col, e.value});
    EXPECT_EQ(got, expected[static_cast<std::size_t>(i - 1)]) << "row " << i;
  }
  rows.at(3, 2) = 32;  // written after the assignment, into a middle row
  ASSERT_NE(rows.find(3, 2), nullptr);
  EXPECT_EQ(*rows.find(3, 2), 32);
  EXPECT_EQ(rows.row(4).size(), 3u);
  EXPECT_EQ(*rows.find(4, 6), 46);
}

// The kept columns of a row come in order, across the blocks the test is
// taken in (rows shorter than, equal to and longer than a block), with a
// not-a-number value kept or not as the test says.
TEST(SparseRows, KeptColumnsAreThoseThatPassInOrder) {
  for (const int length : {0, 1, 63, 64, 65, 200}) {
    SparseRows<double> rows;
    rows.reset(length + 1);
    for (int j = 2; j <= length + 1; ++j)
      rows.append(1, j, j % 7 == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>((j * 37) % 11));
    std::vector<int> expected, got;
    for (const auto& e : rows.row(1))
      if (!(e.value > 5.0)) expected.push_back(e.col);
    for_each_kept_column(rows.row(1), [](double v) { return !(v > 5.0); }, [&](int j) { got.push_back(j); });
    EXPECT_EQ(got, expected) << "length " << length;
  }
}

// The cells above the diagonal seen from both ends: row i lists its lower
// partners (from their rows) then its upper ones, each with the same value.
TEST(SparseRows, BothEndsListEveryPairFromEachResidue) {
  SparseRows<double> upper;
  upper.reset(5);
  upper.append(1, 2, 1.5);
  upper.append(1, 4, 3.0);
  upper.append(2, 3, 2.5);
  upper.append(2, 5, 4.5);
  upper.append(4, 5, 0.5);
  SparseRows<double> both;
  both.assign_both_ends(upper);
  const std::vector<std::vector<std::pair<int, double>>> expected = {
      {{2, 1.5}, {4, 3.0}}, {{1, 1.5}, {3, 2.5}, {5, 4.5}}, {{2, 2.5}}, {{1, 3.0}, {5, 0.5}}, {{2, 4.5}, {4, 0.5}}};
  for (int i = 1; i <= 5; ++i) {
    std::vector<std::pair<int, double>> got;
    for (const auto& e : both.row(i)) got.push_back({e.col, e.value});
    EXPECT_EQ(got, expected[static_cast<std::size_t>(i - 1)]) << "row " << i;
  }
  upper.reset(2);  // an empty table gives empty rows
  both.assign_both_ends(upper);
  EXPECT_TRUE(both.row(1).empty());
  EXPECT_TRUE(both.row(2).empty());
}

// The same prepared structure with every pair held: what scanning all pairs
// gives, as the full n x n arrays did.
WorkArrays with_every_pair(const WorkArrays& work, int n) {
  WorkArrays full = work;
  full.ca_pairs_.reset(n);
  full.sc_pairs_.reset(n);
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      full.ca_pairs_.append(i, j, work.ca_dist(i, j));
      if (i <= n - 2 && j <= n - 1) full.sc_pairs_.append(i, j, work.side_chain_pair(i, j));
    }
  return full;
}

// Bitwise equality, so that two not-a-number results compare equal.
void expect_same(double a, double b, const std::string& what) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << what << ": " << a << " vs " << b;
}

void expect_terms_unchanged(int n, const Structure& residues, const WorkArrays& work,
                            const EnergyTables& tables, const std::string& what) {
  const WorkArrays full = with_every_pair(work, n);
  expect_same(pairwise_term(residues, work, tables), pairwise_term(residues, full, tables), what + " pairwise");
  expect_same(three_body_term(residues, work, tables), three_body_term(residues, full, tables),
              what + " three-body");
  expect_same(triplet_term(residues, work, tables), triplet_term(residues, full, tables), what + " triplet");
  std::array<double, 6> ep_held{}, ep_full{};
  expect_same(packing_term(residues, work, tables, ep_held), packing_term(residues, full, tables, ep_full),
              what + " packing");
  for (int k = 0; k < 6; ++k) expect_same(ep_held[k], ep_full[k], what + " packing_parts(" + std::to_string(k + 1) + ")");
}

TEST(NeighbourSearch, HeldPairsGiveTheSameTermsAsEveryPairOnRealStructures) {
  const EnergyTables tables = load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(test::shared_dir()) / "structures"))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // Every pair is held in the comparison copy: keep to the smaller entries.
  constexpr int largest_checked = 1200;
  int checked = 0;
  Structure residues;
  for (const fs::path& f : files) {
    std::ostringstream messages;
    const int n = import_pdb(max_residues, f.string(), residues, messages).n;
    if (n < 3 || n > largest_checked) continue;
    WorkArrays work(n);
    Diagnostics diagnostics;
    prepare_structure(residues, work, tables, PrepNeeds::all(), diagnostics);
    expect_terms_unchanged(n, residues, work, tables, f.filename().string());
    ++checked;
  }
  EXPECT_GE(checked, 25);
}

TEST(NeighbourSearch, NotANumberPointsAreStillVisited) {
  // Two C-alphas on one spot leave the frames around them undefined: their
  // side-chain points and distances are not numbers, which the pair tests
  // treat as near. Such pairs must be visited as before.
  const EnergyTables tables = load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata");
  for (int twin : {5, 20}) {
    std::vector<Vec3> ca = test::alpha_helix_trace(40);
    ca[static_cast<std::size_t>(twin)] = ca[static_cast<std::size_t>(twin - 1)];
    Structure residues = test::residues_from_trace(ca);
    const int n = 40;
    WorkArrays work(n);
    Diagnostics diagnostics;
    prepare_structure(residues, work, tables, PrepNeeds::all(), diagnostics);
    bool nan_seen = false;
    for (int i = 1; i <= n - 1; ++i) nan_seen = nan_seen || !finite_point(work.sc_point(i));
    EXPECT_TRUE(nan_seen) << twin;
    expect_terms_unchanged(n, residues, work, tables, "twin C-alpha " + std::to_string(twin));
  }
}

}  // namespace
}  // namespace cg
