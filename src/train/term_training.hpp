// The trainer's side of each term, listed once and keyed by Term: how the
// term's cells are counted on a prepared structure (through the term's own
// cell visitor), how its tables are derived from the counts, and which count
// table stands for which energy table. Counting, derivation, the energy
// read off counts and the refinement's rows all fold over this list. A term's
// count tables (members of FeatureCounts) and its entry both live here.
#pragma once
#include <array>
#include <cstddef>
#include <initializer_list>
#include <variant>
#include <vector>

#include "core/structure.hpp"
#include "energy/table_cells.hpp"
#include "energy/terms.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"
#include "train/break_mask.hpp"
#include "train/derivation_options.hpp"

namespace cg {

// How often each cell of every energy table is visited by the scoring loops
// on real structures, together with the background counts that the
// reference states need. The cells are counted from the terms' own visits
// (each term's visit_*_cells loop, the one its scoring sums over), on the
// same prepared work arrays, skipping every visit whose residues' C-alpha
// windows hold a chain break; the background counts (compositions, hydrogen
// bond candidates) take their bins from the same definitions.
struct FeatureCounts {
  // Pairwise: (oriented type, partner type, distance bin), both views.
  Table<3> pairwise{{40, 20, 20}};
  // The same pairs by chain-size class (chain_size_class of the chain
  // length): row totals (class, oriented type, partner type) over all bins,
  // and the bin distribution of each class (class, bin). The pairwise
  // table's finite-size reference takes its distance distribution from
  // chains of the same size.
  Table<3> pairwise_rows_by_size{{4, 40, 20}};
  Table<2> pairwise_bins_by_size{{4, 20}};
  // Hydrogen bonds by (distance bin, angle bin); candidates: donor-acceptor
  // pairs whose N-O distance passes the first test, by distance bin.
  Table<2> hbond{{15, 18}};
  Table<1> hbond_candidates{{15}};
  // Short range, helix, strand and loop (short_range_table by state);
  // (type, dihedral bin, angle bin, dihedral bin).
  Table<4> short_range_helix{{20, 24, 6, 24}}, short_range_strand{{20, 24, 6, 24}},
      short_range_loop{{20, 24, 6, 24}};
  Table<3> three_body{{20, 20, 20}};  // sorted type codes
  Table<1> three_body_composition{{20}};  // residues 1..n-1 that may take part
  Table<2> sas{{20, 20}};                 // type, exposure bin
  // Triplet pairs (larger index, smaller index, contact state) and the
  // triplet index of every triplet.
  Table<3> tri{{192, 192, 2}};
  Table<1> tri_composition{{192}};
  long tri_clashes = 0;  // scored pairs whose centroids nearly coincide (fixed penalty)
  // Packing.
  Table<2> helix_i3{{20, 20}}, helix_i4{{20, 20}}, strand_i2{{20, 20}};
  Table<2> antiparallel_bonded{{20, 20}}, antiparallel_facing{{20, 20}}, antiparallel_bonded_step{{20, 20}},
      antiparallel_facing_step{{20, 20}}, parallel{{20, 20}}, parallel_step_forward{{20, 20}},
      parallel_step_backward{{20, 20}};
  Table<2> helix_helix{{20, 20}}, helix_strand{{20, 20}}, strand_strand{{20, 20}};
  Table<1> helix_composition{{20}}, strand_composition{{20}};

  long structures = 0;
  long residues = 0;
  long residues_skipped = 0;  // residues whose own window holds a break
};

// One prepared structure being counted, with the residues whose C-alpha
// window (i-2 .. i+2) is intact.
struct CountInput {
  const Structure& residues;
  const WorkArrays& work;
  const EnergyTables& tables;  // the set that prepared the structure
  const BreakMask& mask;
  const std::vector<char>& ok;  // ok[i]: residue i usable

  bool usable(std::initializer_list<int> rs) const {
    for (const int r : rs)
      if (!ok[static_cast<std::size_t>(r)]) return false;
    return true;
  }
};

// A count table of FeatureCounts, whatever its rank.
using CountMember = std::variant<Table<1> FeatureCounts::*, Table<2> FeatureCounts::*,
                                 Table<3> FeatureCounts::*, Table<4> FeatureCounts::*>;

// A count table and the energy table of the same shape whose cells it counts.
struct FittedTable {
  CountMember counts{};
  TableMember values{};
};

inline constexpr std::size_t max_term_tables = 13;

struct TermTraining {
  Term id;
  // Adds the cells the term reads on one structure, and the background its
  // reference state needs, to the counts.
  void (*count)(const CountInput& input, FeatureCounts& counts);
  // Fills the term's energy tables from the counts.
  void (*derive)(const FeatureCounts& counts, const DerivationOptions& options, EnergyTables& tables);
  // The tables the refinement fits, in the order of its flat vectors.
  std::array<FittedTable, max_term_tables> tables{};
  // Energy of the counted structures outside every table cell, times
  // `weight` (the triplet term's fixed clash penalty); none when null.
  double (*fixed_energy)(const FeatureCounts& counts, double weight) = nullptr;

  // The listed tables: those before the first unset one.
  constexpr int table_count() const {
    int n = 0;
    while (n < static_cast<int>(max_term_tables) &&
           std::visit([](auto m) { return m != nullptr; }, tables[static_cast<std::size_t>(n)].values))
      ++n;
    return n;
  }
};

// Defined in feature_counts.cpp.
void count_pairwise(const CountInput&, FeatureCounts&);
void count_sas(const CountInput&, FeatureCounts&);
void count_hbond(const CountInput&, FeatureCounts&);
void count_short_range(const CountInput&, FeatureCounts&);
void count_three_body(const CountInput&, FeatureCounts&);
void count_triplet(const CountInput&, FeatureCounts&);
void count_packing(const CountInput&, FeatureCounts&);
double triplet_clash_energy(const FeatureCounts&, double weight);
// Defined in energy_derivation.cpp.
void derive_pairwise(const FeatureCounts&, const DerivationOptions&, EnergyTables&);
void derive_sas(const FeatureCounts&, const DerivationOptions&, EnergyTables&);
void derive_hbond(const FeatureCounts&, const DerivationOptions&, EnergyTables&);
void derive_short_range(const FeatureCounts&, const DerivationOptions&, EnergyTables&);
void derive_three_body(const FeatureCounts&, const DerivationOptions&, EnergyTables&);
void derive_triplet(const FeatureCounts&, const DerivationOptions&, EnergyTables&);
void derive_packing(const FeatureCounts&, const DerivationOptions&, EnergyTables&);

// A table term's trainer side (energy/table_cells.hpp): its count table, a
// table of the energy table's shape, is counted through the term's lister,
// so it sees exactly the cells the scorer sums; a cell is skipped when one of
// its residues is not usable.
template <TableCellLister list, auto counts_member>
void count_table_cells(const CountInput& in, FeatureCounts& counts) {
  struct Count final : TableCellVisitor {
    const CountInput& in;
    decltype((counts.*counts_member)) table;
    Count(const CountInput& input, decltype((counts.*counts_member)) t) : in(input), table(t) {}
    void visit(const TableCellRead& cell) override {
      for (int k = 0; k < cell.n_residues; ++k)
        if (!in.ok[static_cast<std::size_t>(cell.residues[static_cast<std::size_t>(k)])]) return;
      table.cells[table_cell_offset(table, cell)] += 1;
    }
  } count(in, counts.*counts_member);
  list(in.residues, in.work, in.tables, count);
}

// Energies -ln((observed + p) / (expected + p)), clamped to +-cap and times
// the term's scale, with the expected count of a cell the product of its
// axes' shares of all counts times the total (a table of one axis: the total
// spread evenly). Defined in energy_derivation.cpp.
void derive_against_marginals(const std::vector<double>& counts, const int* dims, std::size_t rank,
                              double scale, const DerivationOptions& options, std::vector<double>& energies);

template <Term term, auto counts_member, auto table_member>
void derive_table_cells(const FeatureCounts& c, const DerivationOptions& o, EnergyTables& t) {
  const auto& counts = c.*counts_member;
  auto& table = t.*table_member;
  static_assert(std::tuple_size_v<decltype(counts.dims)> == std::tuple_size_v<decltype(table.dims)>);
  derive_against_marginals(counts.cells, counts.dims.data(), counts.dims.size(), o.scale[term_index(term)], o,
                           table.cells);
}

// The term_training entry of a table term: `list` is the term's lister,
// `counts_member` its count table in FeatureCounts, `table_member` its
// energy table.
template <Term term, TableCellLister list, auto counts_member, auto table_member>
constexpr TermTraining table_term_training() {
  return {term, count_table_cells<list, counts_member>, derive_table_cells<term, counts_member, table_member>,
          {{{counts_member, table_member}}}};
}

// In the order of the refinement's flat vectors (which its sums follow):
// not the order of Term.
constexpr std::array<TermTraining, n_terms> trained_terms() {
  using FC = FeatureCounts;
  using ET = EnergyTables;
  return {{
      {Term::pairwise, count_pairwise, derive_pairwise, {{{&FC::pairwise, &ET::pairwise}}}},
      {Term::sas, count_sas, derive_sas, {{{&FC::sas, &ET::sas}}}},
      {Term::hbond, count_hbond, derive_hbond, {{{&FC::hbond, &ET::hbond}}}},
      {Term::short_range,
       count_short_range,
       derive_short_range,
       {{{&FC::short_range_helix, &ET::short_range_helix},
         {&FC::short_range_strand, &ET::short_range_strand},
         {&FC::short_range_loop, &ET::short_range_loop}}}},
      {Term::three_body, count_three_body, derive_three_body, {{{&FC::three_body, &ET::three_body}}}},
      {Term::triplet, count_triplet, derive_triplet, {{{&FC::tri, &ET::triplet}}}, triplet_clash_energy},
      {Term::packing,
       count_packing,
       derive_packing,
       {{{&FC::helix_i3, &ET::helix_i3},
         {&FC::helix_i4, &ET::helix_i4},
         {&FC::strand_i2, &ET::strand_i2},
         {&FC::antiparallel_bonded, &ET::antiparallel_bonded},
         {&FC::antiparallel_facing, &ET::antiparallel_facing},
         {&FC::antiparallel_bonded_step, &ET::antiparallel_bonded_step},
         {&FC::antiparallel_facing_step, &ET::antiparallel_facing_step},
         {&FC::parallel, &ET::parallel},
         {&FC::parallel_step_forward, &ET::parallel_step_forward},
         {&FC::parallel_step_backward, &ET::parallel_step_backward},
         {&FC::helix_helix, &ET::helix_helix},
         {&FC::helix_strand, &ET::helix_strand},
         {&FC::strand_strand, &ET::strand_strand}}}},
  }};
}
inline constexpr std::array<TermTraining, n_terms> term_training = trained_terms();

// Every term exactly once.
constexpr bool trains_every_term_once() {
  std::array<int, n_terms> seen{};
  for (const TermTraining& t : term_training) {
    if (term_index(t.id) >= n_terms || t.table_count() < 1) return false;
    ++seen[term_index(t.id)];
  }
  for (const int s : seen)
    if (s != 1) return false;
  return true;
}
static_assert(trains_every_term_once());

constexpr const TermTraining& term_training_of(Term t) {
  for (const TermTraining& training : term_training)
    if (training.id == t) return training;
  return term_training[0];  // not reached: every term is listed
}

// Calls f(count cells, table cells, term) for every fitted table, in the
// order of term_training: that order is the layout of the flat vectors.
template <class Counts, class Tables, class F>
void for_each_fitted_table(Counts& counts, Tables& tables, F&& f) {
  for (const TermTraining& t : term_training)
    for (int k = 0; k < t.table_count(); ++k) {
      const FittedTable& fitted = t.tables[static_cast<std::size_t>(k)];
      f(table_cells(counts, fitted.counts), table_cells(tables, fitted.values), t.id);
    }
}

}  // namespace cg
