// The fit of the orientation-pair table: counts from both ends of every
// pair, a table that reads the same from either residue of a pair to the
// last bit, the same table whatever the order of the chains, and the weight
// and term factors of extended_total carried from cgtrain's options to the
// table and the decoy scores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "energy/ca_energy.hpp"
#include "geometry/prepare.hpp"
#include "support/support.hpp"
#include "train/orientation_fit.hpp"
#include "train/validation.hpp"

namespace cg {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const EnergyTables& shipped_tables() {
  static const EnergyTables tables = load_parameter_set(std::string(CG_SOURCE_DIR) + "/energydata");
  return tables;
}

const std::vector<Chain>& chains() {
  static const std::vector<Chain> c = [] {
    std::vector<std::string> names;
    for (const char* f : {"1ubq.pdb", "1crn.pdb", "1aki.pdb", "2igd.pdb", "3ptb.pdb", "1dpx.pdb"})
      names.push_back(test::shared_dir() + "/structures/" + f);
    std::ostringstream ignored;
    return read_chains(names, ignored);
  }();
  return c;
}

OrientationCounts counts_of(const std::vector<Chain>& list, bool shared_cells = false) {
  OrientationCounts counts;
  for (const Chain& c : list) count_orientation_cells(c, shipped_tables(), counts, shared_cells);
  return counts;
}

// With one cell a pair and with shared cells, for both references.
TEST(OrientationFit, TableIsExactlySymmetricForBothReferences) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared cells" : "one cell a pair");
    const OrientationCounts counts = counts_of(chains(), shared);
    ASSERT_GT(counts.pairs, 1000);
    if (shared) {
      // Every pair adds shares summing to 1 (up to their rounding).
      double sum = 0.0;
      for (const double v : counts.cells) sum += v;
      EXPECT_NEAR(sum, 2.0 * static_cast<double>(counts.pairs), 1e-4 * static_cast<double>(counts.pairs));
    }
    for (int a = 1; a <= n_residue_types; ++a)
      for (int b = 1; b <= n_residue_types; ++b)
        for (int k = 0; k < orientation_distance_bins; ++k)
          for (int c = 0; c < orientation_cells; ++c)
            ASSERT_EQ(counts.cells[OrientationTable::index(a, b, k, c)],
                      counts.cells[OrientationTable::index(b, a, k, orientation_swapped_cell(c))]);
    for (const OrientationReference reference : {OrientationReference::orientation, OrientationReference::pooled}) {
      OrientationFitOptions options;
      options.reference = reference;
      const OrientationTable t = orientation_table_from_counts(counts, options);
      bool any_nonzero = false;
      for (int a = 1; a <= n_residue_types; ++a)
        for (int b = 1; b <= n_residue_types; ++b)
          for (int k = 0; k < orientation_distance_bins; ++k)
            for (int c = 0; c < orientation_cells; ++c) {
              const double v = t.at(a, b, k, c);
              ASSERT_TRUE(same_bits(v, t.at(b, a, k, orientation_swapped_cell(c))));
              ASSERT_LE(std::abs(v), options.cap);
              any_nonzero = any_nonzero || v != 0.0;
            }
      EXPECT_TRUE(any_nonzero);
    }
  }
}

// The energy of a structure read from j's side of every pair (the swapped
// cell of the reversed types) is the same sum, bit for bit; reversing the
// chain order of the fit changes no value; the energy is the same with the
// work arrays reused. With shared cells, also: a move of a thousandth of an
// angstrom moves the energy by little (one cell a pair can jump by a whole
// cell value).
TEST(OrientationFit, EnergyDependsOnNeitherReadingSideNorChainOrder) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared cells" : "one cell a pair");
    OrientationFitOptions options;
    options.shared_cells = shared;
    const OrientationTable t = orientation_table_from_counts(counts_of(chains(), shared), options);
    ASSERT_EQ(t.shared_cells, shared);
    std::vector<Chain> reversed(chains().rbegin(), chains().rend());
    EXPECT_EQ(orientation_table_from_counts(counts_of(reversed, shared), options).values, t.values);
    WorkArrays work;
    for (const Chain& c : chains()) {
      Structure residues = trace_residues(c.type, c.ca);
      TermEnergies terms;
      Diagnostics ignored;
      ca_energy(residues, shipped_tables(), Weights{}, terms, ignored, work);
      const double e = orientation_pair_energy(residues, work, t);
      const auto from_j_side = [&](const OrientationCell& cell) {
        return t.at(cell.type_j, cell.type_i, cell.bin, orientation_swapped_cell(cell.cell));
      };
      double from_j = 0.0;
      if (shared)
        visit_orientation_shares(residues, work, [&](const OrientationCell& cell, double share) {
          from_j += share * from_j_side(cell);
        });
      else
        visit_orientation_cells(residues, work, [&](const OrientationCell& cell) { from_j += from_j_side(cell); });
      EXPECT_TRUE(same_bits(e, from_j)) << c.name;
      EXPECT_NE(e, 0.0) << c.name;
      const ExtendedEnergy again = extended_energy(c.type, c.ca, shipped_tables(), t);
      EXPECT_TRUE(same_bits(again.orientation, e)) << c.name;
      if (!shared) continue;
      std::vector<Vec3> moved = c.ca;
      moved[moved.size() / 2][1] += 0.001;
      EXPECT_NEAR(extended_energy(c.type, moved, shipped_tables(), t).orientation, e, 0.05) << c.name;
    }
  }
}

// The factors given to cgtrain land on the terms they name, in the order
// its help gives; the table's extended_total is what the decoy scores use.
TEST(OrientationFit, WeightAndTermFactorsReachTheTableAndTheScores) {
  const test::ScopedTempDir tmp("orientation");
  const std::string dir = tmp.file("tables");
  std::filesystem::create_directory(dir);
  for (const auto& f : std::filesystem::directory_iterator(std::string(CG_SOURCE_DIR) + "/energydata"))
    if (f.path().extension() == ".dat") std::filesystem::copy(f.path(), dir);
  std::ofstream(tmp.file("list.txt")) << test::shared_dir() << "/structures/1crn.pdb\n";
  const std::string cmd = std::string(CG_BINARY_DIR) + "/cgtrain --out " + dir +
                          " --write-orientation --orientation-weight 2 --orientation-term-factors 1 2 3 4 5 6 7 < " +
                          tmp.file("list.txt") + " 2> " + tmp.file("err.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const OrientationTable t = load_orientation_table(dir);
  EXPECT_EQ(t.weight, 2.0);
  ASSERT_TRUE(t.has_term_factors);
  const struct {
    Term term;
    double factor;
  } given[] = {{Term::pairwise, 1}, {Term::sas, 2},     {Term::hbond, 3},  {Term::short_range, 4},
               {Term::three_body, 5}, {Term::packing, 6}, {Term::triplet, 7}};
  for (const auto& g : given) EXPECT_EQ(t.term_factors[term_index(g.term)], g.factor) << term_info(g.term).name;
  // Three factors are a usage error.
  const std::string few = std::string(CG_BINARY_DIR) + "/cgtrain --out " + dir +
                          " --write-orientation --orientation-term-factors 1 2 3 < " + tmp.file("list.txt") +
                          " > /dev/null 2>&1";
  const int rc = std::system(few.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 2);

  for (const Chain& c : chains()) {
    const ExtendedEnergy e = extended_energy(c.type, c.ca, shipped_tables(), t);
    Structure residues = trace_residues(c.type, c.ca);
    TermEnergies terms;
    Diagnostics ignored;
    ca_energy(residues, shipped_tables(), Weights{}, terms, ignored);
    EXPECT_TRUE(same_bits(e.extended_total, extended_total(e.total, terms, Weights{}, t, e.orientation))) << c.name;
    EXPECT_NE(e.extended_total, e.total + 2.0 * e.orientation) << c.name;
    EXPECT_EQ(e.half_sphere, 0.0);
  }
}

// --half-sphere-weight adds the half-sphere block to the table, fitted on
// the same chains: every residue counted, energies low where residues of a
// type are found more often than residues of all types, and the weight
// carried into extended_total.
TEST(OrientationFit, HalfSphereBlockIsFittedAndWeighed) {
  OrientationCounts counts;
  long inner = 0;
  for (const Chain& c : chains()) {
    count_orientation_cells(c, shipped_tables(), counts, true, true);
    inner += static_cast<long>(c.size()) - 2;
  }
  // The shared chains are unbroken but for a few residues.
  EXPECT_GT(counts.half_sphere_residues, inner * 9 / 10);
  EXPECT_LE(counts.half_sphere_residues, inner);
  double shares = 0.0;
  for (const double v : counts.half_sphere) shares += v;
  EXPECT_NEAR(shares, static_cast<double>(counts.half_sphere_residues), 1e-6);

  OrientationFitOptions options;
  options.half_sphere = true;
  options.half_sphere_weight = 1.5;
  const OrientationTable t = orientation_table_from_counts(counts, options);
  ASSERT_TRUE(t.has_half_sphere);
  EXPECT_EQ(t.half_sphere.weight, 1.5);
  // Leucine with many neighbours on its side-chain side is favoured over
  // leucine with few, lysine the other way round (rows summed over the
  // down bins).
  const auto row = [&](const char* type, int up) {
    double sum = 0.0;
    for (int d = 0; d < half_sphere_bins; ++d) sum += t.half_sphere.at(residue_type_code(type), up, d);
    return sum;
  };
  EXPECT_LT(row("LEU", 8), row("LEU", 1));
  EXPECT_GT(row("LYS", 8), row("LYS", 1));
  for (const double v : t.half_sphere.values) {
    EXPECT_LE(std::abs(v), options.cap);
  }
  for (const Chain& c : chains()) {
    const ExtendedEnergy e = extended_energy(c.type, c.ca, shipped_tables(), t);
    EXPECT_NE(e.half_sphere, 0.0) << c.name;
    OrientationTable without = t;
    without.has_half_sphere = false;
    EXPECT_EQ(e.extended_total, extended_energy(c.type, c.ca, shipped_tables(), without).extended_total +
                                    1.5 * e.half_sphere)
        << c.name;
  }
}

}  // namespace
}  // namespace cg
