// The hydrogen-bond and solvent terms take their candidate pairs from the
// prepared C-alpha pairs (seen from both ends) when every pair that can
// count lies within them, and search for their own otherwise. Both ways
// must hand the very same cells, in the same order, with the same
// diagnostics: checked on every shared structure, and on near-copies of a
// real one whose coordinates or tables push the candidates outside the
// held pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "energy/hbond_ca.hpp"
#include "energy/sas_ca.hpp"
#include "geometry/prepare.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"
#include "support/support.hpp"

namespace cg {
namespace {

// Whether the reach of every donor N (residues 2..n) lies inside the held
// C-alpha pairs, so that no donor is tested against every acceptor.
bool every_donor_reach_held(const Structure& residues) {
  const double acceptor_offset = hbond_acceptor_offset(residues);
  for (int i = 2; i <= residues.size(); ++i)
    if (!(hbond_donor_reach(residues, i, acceptor_offset) <= ca_pair_reach)) return false;
  return true;
}

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const EnergyTables& real_tables() {
  static const EnergyTables tables = load_parameter_dir(std::string(CG_SOURCE_DIR) + "/energydata");
  return tables;
}

Structure read_shared(const std::string& file) {
  Structure residues;
  std::ostringstream messages;
  import_pdb(max_residues, file, residues, messages);
  return residues;
}

// What the two terms hand out for one prepared structure.
struct Handed {
  std::vector<HbondCell> hbond;
  std::vector<SasCell> sas;
  Diagnostics diagnostics;
};

Handed hand_out(const Structure& residues, const WorkArrays& work, const EnergyTables& tables) {
  Handed h;
  visit_hbond_cells(residues, work, [&](const HbondCell& c) { h.hbond.push_back(c); });
  visit_sas_cells(residues, work, tables, h.diagnostics, [&](const SasCell& c) { h.sas.push_back(c); });
  return h;
}

void expect_same(const Handed& held, const Handed& searched, const std::string& what) {
  ASSERT_EQ(held.hbond.size(), searched.hbond.size()) << what;
  for (std::size_t k = 0; k < held.hbond.size(); ++k) {
    const HbondCell &a = held.hbond[k], &b = searched.hbond[k];
    EXPECT_TRUE(a.donor == b.donor && a.acceptor == b.acceptor && a.distance_bin == b.distance_bin &&
                a.angle_bin == b.angle_bin)
        << what << " hbond cell " << k;
  }
  ASSERT_EQ(held.sas.size(), searched.sas.size()) << what;
  for (std::size_t k = 0; k < held.sas.size(); ++k) {
    const SasCell &a = held.sas[k], &b = searched.sas[k];
    EXPECT_TRUE(a.residue == b.residue && a.type == b.type && a.bin == b.bin) << what << " sas cell " << k;
  }
  ASSERT_EQ(held.diagnostics.size(), searched.diagnostics.size()) << what;
  for (std::size_t k = 0; k < held.diagnostics.size(); ++k) {
    EXPECT_EQ(held.diagnostics[k].kind, searched.diagnostics[k].kind) << what;
    EXPECT_EQ(held.diagnostics[k].residue, searched.diagnostics[k].residue) << what;
  }
}

// Both ways on one prepared structure; the search is forced by marking the
// both-ends pairs as not held. The exposures are compared bit for bit too.
void compare_ways(const Structure& residues, WorkArrays& work, const EnergyTables& tables, const std::string& what) {
  ASSERT_TRUE(work.ca_near_complete) << what;
  const Handed held = hand_out(residues, work, tables);
  std::vector<double> exposure_held, exposure_searched;
  Diagnostics ignored;
  solvent_exposure(residues, exposure_held, work, tables, ignored);
  work.ca_near_complete = false;
  const Handed searched = hand_out(residues, work, tables);
  solvent_exposure(residues, exposure_searched, work, tables, ignored);
  work.ca_near_complete = true;
  expect_same(held, searched, what);
  ASSERT_EQ(exposure_held.size(), exposure_searched.size()) << what;
  for (std::size_t i = 0; i < exposure_held.size(); ++i)
    EXPECT_TRUE(same_bits(exposure_held[i], exposure_searched[i])) << what << " exposure of " << i;
}

// Every row of the both-ends pairs is every held pair of that residue, below
// and above, in increasing index, with the held distance.
void expect_both_ends(const WorkArrays& work, int n, const std::string& what) {
  for (int i = 1; i <= n; ++i) {
    std::vector<int> expected;
    for (int j = 1; j < i; ++j)
      for (const auto& p : work.ca_partners(j))
        if (p.col == i) expected.push_back(j);
    for (const auto& p : work.ca_partners(i)) expected.push_back(p.col);
    std::vector<int> got;
    for (const auto& p : work.ca_near(i)) {
      got.push_back(p.col);
      EXPECT_TRUE(same_bits(p.value, work.ca_dist(std::min(i, p.col), std::max(i, p.col)))) << what;
    }
    ASSERT_EQ(got, expected) << what << " row " << i;
  }
}

TEST(HeldCandidates, SharedStructuresGiveTheSameCellsEitherWay) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(test::shared_dir() + "/structures"))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  int compared = 0, held_hbond = 0;
  WorkArrays work;  // reused, as a batch reuses it
  for (const std::string& file : files) {
    Structure residues = read_shared(file);
    const int n = residues.size();
    if (n < 3 || n > 3000) continue;
    work.allocate(n);
    Diagnostics diagnostics;
    prepare_structure(residues, work, real_tables(), PrepNeeds::all(), diagnostics);
    if (n <= 400) expect_both_ends(work, n, file);
    // With the real tables an unbroken chain keeps the hydrogen-bond
    // candidate reach inside the held pairs.
    held_hbond += every_donor_reach_held(residues);
    // A chain break only sends its far donors past the held pairs.
    EXPECT_TRUE(hbond_takes_held_pairs(residues, work)) << file;
    compare_ways(residues, work, real_tables(), file);
    ++compared;
  }
  EXPECT_GE(compared, 35);
  // A chain break leaves a rebuilt N far from its own C-alpha, whose reach
  // passes the held pairs; most real structures have none.
  EXPECT_GT(held_hbond, compared / 2);
}

// Near-copies of a real structure: a coordinate that is not a number, one
// far outside any structure, an infinite one, a huge whole-residue radius.
// Some keep the held way, some force the search; both ways agree.
TEST(HeldCandidates, HostileCoordinatesAndTablesGiveTheSameCellsEitherWay) {
  struct Case {
    const char* what;
    std::function<void(Structure&)> before;          // on the C-alpha trace, before the preparation
    std::function<void(Structure&, WorkArrays&)> after;  // on the rebuilt structure
    double whole_radius;                              // of type 1 (0: as in the tables)
    bool hbond_held;  // the hydrogen-bond term keeps the held way (a far donor or a few are tested against every acceptor)
  };
  const std::vector<Case> cases = {
      {"as read", nullptr, nullptr, 0.0, true},
      {"first C-alpha not a number", [](Structure& r) { r(1).atom(slot_ca)[0] = nan_value; }, nullptr, 0.0, false},
      {"inner C-alpha not a number", [](Structure& r) { r(20).atom(slot_ca)[1] = nan_value; }, nullptr, 0.0, false},
      {"last C-alpha far away", [](Structure& r) { r(r.size()).atom(slot_ca) = {1e10, 0, 0}; }, nullptr, 0.0, true},
      {"inner C-alpha infinite", [](Structure& r) { r(15).atom(slot_ca)[2] = inf_value; }, nullptr, 0.0, false},
      {"one carbonyl O infinite", nullptr, [](Structure& r, WorkArrays&) { r(7).atom(slot_o)[0] = inf_value; }, 0.0,
       false},
      {"one donor N not a number", nullptr, [](Structure& r, WorkArrays&) { r(9).atom(slot_n)[2] = nan_value; }, 0.0,
       true},
      {"one carbonyl O moved 1 A", nullptr, [](Structure& r, WorkArrays&) { r(12).atom(slot_o)[0] += 1.0; }, 0.0,
       true},
      {"one carbonyl O moved 15 A", nullptr, [](Structure& r, WorkArrays&) { r(12).atom(slot_o)[0] += 15.0; }, 0.0,
       true},
      {"huge whole-residue radius", nullptr, nullptr, 40.0, true},
      {"whole-residue radius not a number", nullptr, nullptr, nan_value, true},
  };
  const Structure read = read_shared(test::shared_dir() + "/structures/1crn.pdb");
  ASSERT_GE(read.size(), 40);
  for (const Case& c : cases) {
    Structure residues = read;
    if (c.before) c.before(residues);
    EnergyTables tables = real_tables();
    if (c.whole_radius != 0.0) tables.residue_radius(1) = c.whole_radius;
    WorkArrays work(residues.size());
    Diagnostics diagnostics;
    prepare_structure(residues, work, tables, PrepNeeds::all(), diagnostics);
    if (c.after) c.after(residues, work);
    EXPECT_EQ(hbond_takes_held_pairs(residues, work), c.hbond_held) << c.what;
    compare_ways(residues, work, tables, c.what);
  }
}

// With more far donors than are tested one by one against every acceptor
// (an acceptor O far from its C-alpha sends every donor past the held
// pairs), the term searches for the acceptors; both ways agree.
TEST(HeldCandidates, ManyFarDonorsTakeTheSearch) {
  Structure residues = read_shared(test::shared_dir() + "/structures/1aki.pdb");
  ASSERT_GT(residues.size(), hbond_most_far_donors + 10);
  WorkArrays work(residues.size());
  Diagnostics diagnostics;
  prepare_structure(residues, work, real_tables(), PrepNeeds::all(), diagnostics);
  EXPECT_TRUE(hbond_takes_held_pairs(residues, work));
  residues(12).atom(slot_o)[0] += 15.0;
  EXPECT_FALSE(hbond_takes_held_pairs(residues, work));
  compare_ways(residues, work, real_tables(), "one carbonyl O moved 15 A");
}

}  // namespace
}  // namespace cg
