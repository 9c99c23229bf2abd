// Terms whose energy is a sum of cells of one table. Such a term writes one
// function that lists the cells it reads; the scorer sums them through
// sum_table_cells, and the trainer counts them through the same function
// (train/term_training.hpp: table_term_training), so a new term of this kind
// needs no loop of its own on either side.
#pragma once
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "core/structure.hpp"
#include "core/table.hpp"
#include "energy/contributions.hpp"
#include "energy/terms.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// One cell a term reads: its 1-based index in the term's table (the first
// `rank` entries count) and the residues (1..n) the contribution belongs to.
struct TableCellRead {
  std::array<int, 4> index{};
  std::array<int, 6> residues{};
  int n_residues = 0;
};

// Receives the cells a term's lister hands it, in the term's summation order.
class TableCellVisitor {
 public:
  virtual void visit(const TableCellRead& cell) = 0;

 protected:
  ~TableCellVisitor() = default;
};

// Lists every cell the term reads on a prepared structure.
using TableCellLister = void (*)(const Structure& residues, const WorkArrays& work, const EnergyTables& tables,
                                 TableCellVisitor& visit);

// Where `cell` lies in `table`'s storage. An index outside the table is a
// fault of the lister, reported rather than read past the table's end.
template <std::size_t Rank>
std::size_t table_cell_offset(const Table<Rank>& table, const TableCellRead& cell) {
  static_assert(Rank <= std::tuple_size_v<decltype(cell.index)>);
  return [&]<std::size_t... R>(std::index_sequence<R...>) {
    if (!table.in_bounds(cell.index[R]...)) {
      std::string cell_and_dims;
      ((cell_and_dims += " " + std::to_string(cell.index[R]) + "/" + std::to_string(table.dims[R])), ...);
      throw std::out_of_range("table cell index outside 1..size (index/size):" + cell_and_dims);
    }
    return table.offset(cell.index[R]...);
  }(std::make_index_sequence<Rank>{});
}

// Hands a contribution to the sink with the residues of the cell read.
inline void add_cell_contribution(ContributionSink& sink, Term term, double energy, const TableCellRead& c) {
  const auto& r = c.residues;
  switch (c.n_residues) {
    case 1: sink.add(term, energy, {r[0]}); break;
    case 2: sink.add(term, energy, {r[0], r[1]}); break;
    case 3: sink.add(term, energy, {r[0], r[1], r[2]}); break;
    case 4: sink.add(term, energy, {r[0], r[1], r[2], r[3]}); break;
    case 5: sink.add(term, energy, {r[0], r[1], r[2], r[3], r[4]}); break;
    case 6: sink.add(term, energy, {r[0], r[1], r[2], r[3], r[4], r[5]}); break;
    default: throw std::out_of_range("a table cell involves 1 to 6 residues, not " + std::to_string(c.n_residues));
  }
}

// The term's unweighted total: the cells `list` reads, summed in its order;
// each is also handed to the run's sink when there is one.
template <std::size_t Rank>
double sum_table_cells(const TermRun& run, Term term, const Table<Rank>& table, TableCellLister list) {
  struct Sum final : TableCellVisitor {
    const Table<Rank>& table;
    Term term;
    ContributionSink* sink;
    double energy = 0.0;
    Sum(const Table<Rank>& t, Term id, ContributionSink* s) : table(t), term(id), sink(s) {}
    void visit(const TableCellRead& cell) override {
      const double e = table.cells[table_cell_offset(table, cell)];
      energy += e;
      if (sink) add_cell_contribution(*sink, term, e, cell);
    }
  } sum(table, term, run.sink);
  list(run.residues, run.work, run.tables, sum);
  return sum.energy;
}

}  // namespace cg
