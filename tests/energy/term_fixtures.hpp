// Tables and small structures shared by the tests of the single energy terms
// (tests/energy/*_test.cpp). Every table cell holds a distinct value, so a
// wrong index or a missing, extra or reordered addition changes the sum.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "core/structure.hpp"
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
    fill_distinct(p->e_pairwise, 0.0);
    fill_distinct(p->e_hbond_ca, 1000.0);
    fill_distinct(p->e_sr_h, 2000.0);
    fill_distinct(p->e_sr_s, 3000.0);
    fill_distinct(p->e_sr_l, 4000.0);
    fill_distinct(p->e_3body, 5000.0);
    return p;
  }();
  return *t;
}

// Residues 1..n of the given type codes, nothing else set.
inline Structure residues_of(const std::vector<int>& types) {
  Structure r(static_cast<int>(types.size()));
  for (std::size_t i = 0; i < types.size(); ++i) r.residues[i].res_type = types[i];
  return r;
}

}  // namespace cg::test
