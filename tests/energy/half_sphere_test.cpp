// The half-sphere energy of cgscore --extended: what the counts see (the
// side a neighbour lies on, the smooth reach), that they follow the
// structure and not its placement or the way its pairs were found, and
// that the energy moves little when the coordinates move little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "energy/half_sphere.hpp"
#include "geometry/prepare.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"
#include "support/support.hpp"

namespace cg {
namespace {

const EnergyTables& real_tables() {
  static const EnergyTables tables = load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata");
  return tables;
}

Structure read_shared(const std::string& name) {
  Structure residues;
  std::ostringstream messages;
  import_pdb(max_residues, test::shared_dir() + "/structures/" + name, residues, messages);
  return residues;
}

// A trace of C-alpha atoms alone (the counts read nothing else).
Structure trace(const std::vector<Vec3>& ca) {
  Structure s(static_cast<int>(ca.size()));
  for (int i = 1; i <= s.size(); ++i) {
    s(i).type = 2;  // alanine
    for (int k = 1; k <= max_slots; ++k) s(i).atom(k) = {missing, 0.0, 0.0};
    s(i).atom(slot_ca) = ca[static_cast<std::size_t>(i - 1)];
  }
  return s;
}

struct Counts {
  std::vector<double> up, down;
};

Counts counts_of(Structure residues, bool prepared) {
  WorkArrays work;
  if (prepared) {
    work.allocate(residues.size());
    Diagnostics ignored;
    prepare_structure(residues, work, real_tables(), PrepNeeds::all(), ignored);
  }
  Counts c;
  half_sphere_counts(residues, work, c.up, c.down);
  return c;
}

// A table whose values differ from cell to cell.
HalfSphereTable varied_table() {
  HalfSphereTable t;
  for (std::size_t k = 0; k < t.values.size(); ++k) t.values[k] = std::sin(0.37 * static_cast<double>(k));
  return t;
}

// Residue 2 of a bent three-residue trace points along +y (the bisector of
// its two bonds); a fourth atom placed on that side counts up, on the
// other side down, at the edge of the reach by half, beyond it not at all.
TEST(HalfSphere, CountsTheSideAndTheReachOfANeighbour) {
  const struct {
    Vec3 at;
    double up, down;
  } cases[] = {
      {{0.0, 8.0, 0.0}, 1.0, 0.0},
      {{0.0, -8.0, 0.0}, 0.0, 1.0},
      {{8.0, 0.5, 0.0}, 1.0, 0.0},  // cosine 0.06: a little more than half up
      {{0.0, half_sphere_reach, 0.0}, 0.5, 0.0},
      {{0.0, half_sphere_reach + half_sphere_ramp, 0.0}, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    // Residues 1 and 3 lie at +-3 along x, 1 below residue 2: residue 2's
    // direction is +y. The fourth atom also counts for residues 1 and 3,
    // not looked at here (they are chain ends).
    const Structure s = trace({{-3.0, -1.0, 0.0}, {0.0, 0.0, 0.0}, {3.0, -1.0, 0.0}, c.at});
    const Counts got = counts_of(s, false);
    // Residues 1 and 3 are neighbours of residue 2 too, below it.
    const double own_up = got.up[1], own_down = got.down[1] - 2.0;
    if (c.at[0] == 8.0) {
      EXPECT_GT(own_up, 0.5);
      EXPECT_LT(own_up, 1.0);
      EXPECT_NEAR(own_up + own_down, 1.0, 1e-12);
    } else {
      EXPECT_NEAR(own_up, c.up, 1e-12) << c.at[1];
      EXPECT_NEAR(own_down, c.down, 1e-12) << c.at[1];
    }
    EXPECT_EQ(got.up[0] + got.down[0], 0.0);  // a chain end has no direction
  }
}

// On real chains: the same counts from the preparation's pair lists and
// from every pair, after a rotation and a shift, and each residue's two
// counts summing to its smooth number of neighbours.
TEST(HalfSphere, CountsFollowTheStructureAlone) {
  for (const char* name : {"1crn.pdb", "1ubq.pdb", "3ptb.pdb"}) {
    SCOPED_TRACE(name);
    const Structure residues = read_shared(name);
    const int n = residues.size();
    ASSERT_GT(n, 40);
    const Counts listed = counts_of(residues, true), direct = counts_of(residues, false);
    Structure moved = residues;
    const double c = std::cos(0.7), s = std::sin(0.7);
    for (Residue& r : moved) {
      Vec3& p = r.atom(slot_ca);
      p = {c * p[0] - s * p[1] + 40.0, s * p[0] + c * p[1] - 7.0, p[2] + 3.0};
    }
    const Counts turned = counts_of(moved, false);
    for (int i = 2; i <= n - 1; ++i) {
      const std::size_t k = static_cast<std::size_t>(i - 1);
      EXPECT_NEAR(listed.up[k], direct.up[k], 1e-9) << i;
      EXPECT_NEAR(listed.down[k], direct.down[k], 1e-9) << i;
      EXPECT_NEAR(turned.up[k], direct.up[k], 1e-9) << i;
      EXPECT_NEAR(turned.down[k], direct.down[k], 1e-9) << i;
      double neighbours = 0.0;
      for (int j = 1; j <= n; ++j) {
        if (j == i) continue;
        const Vec3 &a = residues(i).atom(slot_ca), &b = residues(j).atom(slot_ca);
        const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
        neighbours += half_sphere_step((half_sphere_reach + half_sphere_ramp - d) / (2.0 * half_sphere_ramp));
      }
      EXPECT_NEAR(direct.up[k] + direct.down[k], neighbours, 1e-9) << i;
    }
  }
}

// Shares of a residue's counts sum to one, and the energy moves by little
// when one atom moves by little: no step where a neighbour crosses the
// reach, the plane between the halves or a bin edge.
TEST(HalfSphere, SharesSumToOneAndTheEnergyIsContinuous) {
  for (const double up : {0.0, 1.4, 1.5, 7.2, 33.0, 80.0})
    for (const double down : {0.0, 4.5, 20.1}) {
      double sum = 0.0;
      for_each_half_sphere_share(up, down, [&](int u, int d, double share) {
        EXPECT_GE(u, 0);
        EXPECT_LT(u, half_sphere_bins);
        EXPECT_GE(d, 0);
        EXPECT_LT(d, half_sphere_bins);
        sum += share;
      });
      EXPECT_NEAR(sum, 1.0, 1e-12) << up << " " << down;
    }
  const Structure residues = read_shared("1ubq.pdb");
  const HalfSphereTable table = varied_table();
  WorkArrays work;
  const double e0 = half_sphere_energy(residues, work, table);
  double largest = 0.0;
  for (int i = 1; i <= residues.size(); i += 7)
    for (int axis = 0; axis < 3; ++axis) {
      Structure moved = residues;
      moved(i).atom(slot_ca)[static_cast<std::size_t>(axis)] += 1e-6;
      largest = std::max(largest, std::abs(half_sphere_energy(moved, work, table) - e0));
    }
  EXPECT_GT(largest, 0.0);
  EXPECT_LT(largest, 1e-4);
}

}  // namespace
}  // namespace cg
