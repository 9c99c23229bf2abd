// The fit of the orientation-pair table: counts from both ends of every
// pair, a table that reads the same from either residue of a pair to the
// last bit, and the same table whatever the order of the chains.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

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

OrientationCounts counts_of(const std::vector<Chain>& list) {
  OrientationCounts counts;
  for (const Chain& c : list) count_orientation_cells(c, shipped_tables(), counts);
  return counts;
}

TEST(OrientationFit, TableIsExactlySymmetricForBothReferences) {
  const OrientationCounts counts = counts_of(chains());
  ASSERT_GT(counts.pairs, 1000);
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

// The energy of a structure read from j's side of every pair (the swapped
// cell of the reversed types) is the same sum, bit for bit; reversing the
// chain order of the fit changes no value; the energy is the same with the
// work arrays reused.
TEST(OrientationFit, EnergyDependsOnNeitherReadingSideNorChainOrder) {
  const OrientationTable t = orientation_table_from_counts(counts_of(chains()), OrientationFitOptions{});
  std::vector<Chain> reversed(chains().rbegin(), chains().rend());
  EXPECT_EQ(orientation_table_from_counts(counts_of(reversed), OrientationFitOptions{}).values, t.values);
  WorkArrays work;
  for (const Chain& c : chains()) {
    Structure residues = trace_residues(c.type, c.ca);
    TermEnergies terms;
    Diagnostics ignored;
    ca_energy(residues, shipped_tables(), Weights{}, terms, ignored, work);
    const double e = orientation_pair_energy(residues, work, t);
    double from_j = 0.0;
    visit_orientation_cells(residues, work, [&](const OrientationCell& cell) {
      from_j += t.at(cell.type_j, cell.type_i, cell.bin, orientation_swapped_cell(cell.cell));
    });
    EXPECT_TRUE(same_bits(e, from_j)) << c.name;
    EXPECT_NE(e, 0.0) << c.name;
    const ExtendedEnergy again = extended_energy(c.type, c.ca, shipped_tables(), t);
    EXPECT_TRUE(same_bits(again.orientation, e)) << c.name;
  }
}

}  // namespace
}  // namespace cg
