// Synthetic parameter sets: complete tables with deterministic, distinct
// values, and complete parameter directories written from them in varied
// textual forms, for tests and benchmarks of everything that loads or reads
// the tables.
#pragma once
#include <cstdint>
#include <string>

#include "params/energy_tables.hpp"

namespace cg::test {

// Every cell a file can carry gets a value drawn from (seed, table, cell), so
// a wrong index shows as a wrong number. Each value is exactly a decimal with
// its field's decimals (so a written directory loads it back exactly); about
// one cell in sixty is 0.0. Cells no file carries stay 0.0 (three_body outside
// i <= j <= k; helix_helix_cutoff, helix_helix, strand_strand_cutoff, strand_strand with the larger code
// first). Backbone rows are arbitrary finite coordinates of a few ångström, not a real geometry.
EnergyTables make_synthetic_tables(std::uint32_t seed);

// Writes the eighteen files of make_synthetic_tables(seed) into dir (created
// if missing) and returns the tables that loading dir must give. The text
// varies from field to field: implied decimals without a point, exponents
// with E, D (either case) or a bare sign, leading '+', leading zeros, blanks
// inside and around fields, all-blank zeros, short lines, empty lines for
// all-zero records of files placed by position, junk after the last column,
// junk records after the last one read, one file with CR LF line ends;
// integers the loader ignores hold arbitrary values; placement files (and the
// lock-step packing pairs, together) list their records in a shuffled order.
// Everything depends on seed alone.
EnergyTables write_synthetic_params(const std::string& dir, std::uint32_t seed);

// The first cell of each table where actual differs from expected by more
// than `tolerance` units of the table's last written decimal (0: exactly
// equal; 0.5: equal up to the rounding of write_parameter_dir), as lines
// "name(i, j, ...): expected X, got Y"; empty when none differs.
std::string tables_difference(const EnergyTables& expected, const EnergyTables& actual,
                              double tolerance = 0.0);

}  // namespace cg::test
