// Tables and small structures shared by the tests of the single energy terms
// (tests/energy/*_test.cpp). Every table cell holds a distinct value, so a
// wrong index or a missing, extra or reordered addition changes the sum.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/structure.hpp"
#include "energy/packing.hpp"
#include "geometry/work_arrays.hpp"
#include "params/energy_tables.hpp"
#include "support/distinct_tables.hpp"

namespace cg::test {

// ------------------------------------------ pairwise, hbond, short range, three-body

// The tables of the pairwise, hydrogen-bond, short-range and three-body
// terms, each filled with distinct irrational values and a salt of its own.
// Tables are large; one filled set serves every test.
inline const EnergyTables& tables() {
  static const std::unique_ptr<EnergyTables> t = [] {
    auto p = std::make_unique<EnergyTables>();
    fill_distinct(p->pairwise, 0.0);
    fill_distinct(p->hbond, 1000.0);
    fill_distinct(p->short_range_helix, 2000.0);
    fill_distinct(p->short_range_strand, 3000.0);
    fill_distinct(p->short_range_loop, 4000.0);
    fill_distinct(p->three_body, 5000.0);
    return p;
  }();
  return *t;
}

// Residues 1..n of the given type codes, nothing else set.
inline Structure residues_of(const std::vector<int>& types) {
  Structure r(static_cast<int>(types.size()));
  for (std::size_t i = 0; i < types.size(); ++i) r.residues[i].type = types[i];
  return r;
}

// ----------------------------------------------------- solvent, triplet, packing

constexpr double pi = 3.141592653589793;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Residue types used by name.
constexpr int GLY = 1, ALA = 2, ILE = 4, SER = 6, THR = 7, ASP = 8, PRO = 20;

// Packing tables are numbered so that a value names its table and cell:
// id * 10000 + 100 * a + b.
enum PackingTable { kSelf12 = 1, kSelf13, kSelf14, kPair00, kPair11, kPair02, kPair13, kPair01, kPair03, kPair30,
                    kInterhh, kInterhs, kInterss };
inline double cell(PackingTable id, int a, int b) { return static_cast<int>(id) * 10000.0 + 100.0 * a + b; }

// Every side-chain contact cut-off of the packing tables.
constexpr double contact_cutoff = 8.0;

// The sphere tables of the solvent term: the scored residues are alanines
// with a side-chain sphere of area 100 placed 1.5 radii from CA; partners
// differ in their whole-residue radius.
constexpr double ala_side_area = 100.0, ala_side_offset = 1.5;
constexpr double gly_radius = 3.0, ser_radius = 6.0, thr_radius = 0.5;

inline double sas_cell(int t, int k) { return 100.0 * t + k; }
inline double tri_cell(int p, int q, int k) { return 1e6 * k + 1000.0 * p + q; }

// The tables of the solvent, triplet and packing terms, valued by sas_cell,
// tri_cell and cell.
inline const EnergyTables& distinct_tables() {
  static const EnergyTables tables = [] {
    EnergyTables t;
    for (int a = 1; a <= 20; ++a) {
      for (int k = 1; k <= 20; ++k) t.sas(a, k) = sas_cell(a, k);
      t.residue_radius(a) = 1.0 + a;  // any other type: values unused below
      t.side_chain_area(a) = 50.0 + a;
      t.side_chain_offset(a) = 1.0;
    }
    t.residue_radius(GLY) = gly_radius;
    t.residue_radius(SER) = ser_radius;
    t.residue_radius(THR) = thr_radius;
    t.side_chain_area(ALA) = ala_side_area;
    t.side_chain_offset(ALA) = ala_side_offset;
    for (int k = 1; k <= 2; ++k)
      for (int q = 1; q <= 192; ++q)
        for (int p = 1; p <= 192; ++p) t.triplet(p, q, k) = tri_cell(p, q, k);
    const std::pair<Table<2>*, PackingTable> energies[] = {{&t.strand_i2, kSelf12},
                                                           {&t.helix_i3, kSelf13},
                                                           {&t.helix_i4, kSelf14},
                                                           {&t.antiparallel_bonded, kPair00},
                                                           {&t.antiparallel_facing, kPair11},
                                                           {&t.antiparallel_bonded_step, kPair02},
                                                           {&t.antiparallel_facing_step, kPair13},
                                                           {&t.parallel, kPair01},
                                                           {&t.parallel_step_forward, kPair03},
                                                           {&t.parallel_step_backward, kPair30},
                                                           {&t.helix_helix, kInterhh},
                                                           {&t.helix_strand, kInterhs},
                                                           {&t.strand_strand, kInterss}};
    for (auto [table, id] : energies)
      for (int a = 1; a <= 20; ++a)
        for (int b = 1; b <= 20; ++b) (*table)(a, b) = cell(id, a, b);
    for (Table<2>* rc : {&t.helix_helix_cutoff, &t.helix_strand_cutoff, &t.strand_strand_cutoff})
      for (double& c : rc->cells) c = contact_cutoff;
    return t;
  }();
  return tables;
}

// A structure of n residues with every work array written: letters "L",
// alanines on a line, side-chain distances far beyond any cut-off, unit
// vectors along +x, zero side-chain directions and no ladder.
struct PreparedChain {
  int n;
  Structure residues;
  WorkArrays work;

  explicit PreparedChain(int n_residues) : n(n_residues), residues(n_residues), work(n_residues) {
    for (int i = 1; i <= n; ++i) {
      residues(i).type = ALA;
      residues(i).ss = 'L';
      residues(i).atom(slot_ca) = {100.0 * i, 0.0, 0.0};
      work.sc_dir(i) = {0.0, 0.0, 0.0};
      for (int j = 1; j <= n; ++j) {
        work.ca_dist(i, j) = 100.0;
        work.sc_dist(i, j) = 100.0;
        work.sc_unit(i, j) = {1.0, 0.0, 0.0};
        work.sheet_pair(i, j) = 0;
      }
    }
  }
  void letters(const std::string& ss) {
    for (int i = 1; i <= n; ++i) residues(i).ss = ss[i - 1];
  }
  void types(const std::vector<int>& codes) {
    for (int i = 1; i <= n; ++i) residues(i).type = codes[i - 1];
  }
  // The packing sub-totals, after checking that they add up to the total.
  std::array<double, 6> packing() const {
    std::array<double, 6> packing_parts{};
    const double total = packing_term(residues, work, distinct_tables(), packing_parts);
    double sum = 0.0;
    for (double e : packing_parts) sum += e;
    EXPECT_EQ(total, sum);
    return packing_parts;
  }
};

}  // namespace cg::test
