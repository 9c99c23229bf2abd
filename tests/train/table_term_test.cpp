// Table terms: a term written as a lister of the cells of one table is
// summed by the scorer and counted by the trainer through that one lister,
// and its table is derived against the product of its axes' shares.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "energy/contributions.hpp"
#include "energy/table_cells.hpp"
#include "geometry/prepare.hpp"
#include "support/support.hpp"
#include "support/synthetic_params.hpp"
#include "train/break_mask.hpp"
#include "train/chain.hpp"
#include "train/energy_derivation.hpp"
#include "train/term_training.hpp"

namespace cg {
namespace {

// A made-up term over a table of the solvent-exposure table's shape: each
// residue's type against (residue number mod 20) + 1, given to the residue
// and its successor (the last residue alone).
void list_toy_cells(const Structure& residues, const WorkArrays&, const EnergyTables&, TableCellVisitor& visit) {
  const int n = residues.size();
  for (int i = 1; i <= n; ++i) {
    TableCellRead cell;
    cell.index = {residues(i).type, i % 20 + 1};
    cell.residues = {i, i + 1};
    cell.n_residues = i < n ? 2 : 1;
    visit.visit(cell);
  }
}

void list_past_the_table(const Structure&, const WorkArrays&, const EnergyTables&, TableCellVisitor& visit) {
  TableCellRead cell;
  cell.index = {21, 1};
  cell.residues = {1};
  cell.n_residues = 1;
  visit.visit(cell);
}

struct Prepared {
  Structure residues;
  WorkArrays work;
  BreakMask mask;
  explicit Prepared(const Chain& chain)
      : residues(trace_residues(chain.type, chain.ca)), work(chain.size()), mask(make_break_mask(chain.ca)) {}
};

Chain crambin() {
  std::ostringstream quiet;
  return read_chain(test::shared_dir() + "/structures/1crn.pdb", quiet);
}

TEST(TableTerm, ScorerSumsAndTrainerCountsTheSameCells) {
  const Chain chain = crambin();
  Prepared p(chain);
  const EnergyTables tables = test::make_synthetic_tables(11);
  Diagnostics diagnostics;
  prepare_structure(p.residues, p.work, tables, PrepNeeds::all(), diagnostics);
  const int n = p.residues.size();

  TermEnergies terms;
  ResidueShares shares;
  shares.reset(n);
  const TermRun run{p.residues, p.work, tables, diagnostics, terms, &shares};
  const double total = sum_table_cells(run, Term::sas, tables.sas, list_toy_cells);
  double by_hand = 0.0, shared = 0.0;
  for (int i = 1; i <= n; ++i) {
    by_hand += tables.sas(p.residues(i).type, i % 20 + 1);
    shared += shares.of(i)[term_index(Term::sas)];
  }
  EXPECT_EQ(total, by_hand);
  EXPECT_NEAR(shared, total, 1e-9);

  // Every residue usable: one count per cell read; then a residue left out
  // drops the two cells that involve it.
  std::vector<char> ok(static_cast<std::size_t>(n) + 1, 1);
  ok[0] = 0;
  FeatureCounts counts;
  const CountInput all{p.residues, p.work, tables, p.mask, ok};
  count_table_cells<list_toy_cells, &FeatureCounts::sas>(all, counts);
  double counted = 0.0;
  for (std::size_t k = 0; k < counts.sas.cells.size(); ++k) counted += counts.sas.cells[k] * tables.sas.cells[k];
  EXPECT_NEAR(counted, total, 1e-9);
  ok[5] = 0;
  FeatureCounts fewer;
  count_table_cells<list_toy_cells, &FeatureCounts::sas>(CountInput{p.residues, p.work, tables, p.mask, ok}, fewer);
  double cells = 0.0;
  for (const double v : fewer.sas.cells) cells += v;
  EXPECT_EQ(cells, n - 2);
}

TEST(TableTerm, DerivesEachCellAgainstTheProductOfItsAxesShares) {
  FeatureCounts c;
  c.sas(1, 1) = 30;
  c.sas(1, 2) = 10;
  c.sas(2, 1) = 10;
  c.sas(2, 2) = 50;
  DerivationOptions o;
  o.cell_pseudocount = 1.0;
  o.scale[term_index(Term::sas)] = 2.0;
  EnergyTables t = test::make_synthetic_tables(3);
  derive_table_cells<Term::sas, &FeatureCounts::sas, &EnergyTables::sas>(c, o, t);
  // Row 1 holds 40 of 100 counts and column 1 holds 40: 16 expected.
  EXPECT_DOUBLE_EQ(t.sas(1, 1), -std::log((30.0 + 1) / (16.0 + 1)) * 2.0);
  EXPECT_DOUBLE_EQ(t.sas(2, 2), -std::log((50.0 + 1) / (36.0 + 1)) * 2.0);
  EXPECT_DOUBLE_EQ(t.sas(3, 3), 0.0);  // never seen, expected 0
  // Energies are clamped to +-cap before the scale.
  o.cap = 0.3;
  derive_table_cells<Term::sas, &FeatureCounts::sas, &EnergyTables::sas>(c, o, t);
  EXPECT_DOUBLE_EQ(t.sas(1, 1), -0.3 * 2.0);
}

TEST(TableTerm, AListerIndexOutsideTheTableIsRefusedNotRead) {
  const Chain chain = crambin();
  Prepared p(chain);
  const EnergyTables tables = test::make_synthetic_tables(5);
  Diagnostics diagnostics;
  TermEnergies terms;
  const TermRun run{p.residues, p.work, tables, diagnostics, terms, nullptr};
  EXPECT_THROW(sum_table_cells(run, Term::sas, tables.sas, list_past_the_table), std::out_of_range);
}

}  // namespace
}  // namespace cg
