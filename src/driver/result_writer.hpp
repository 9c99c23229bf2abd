// Result rows of cgscore's parseable output modes: one row per scored (or
// unscorable) structure as tab-separated values or JSON lines.
#pragma once
#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "energy/terms.hpp"
#include "energy/weights.hpp"

namespace cg {

enum class OutputFormat { classic, tsv, jsonl };

// What became of one structure.
enum class RowStatus {
  ok,         // scored
  too_small,  // fewer residues than the terms need
  too_large,  // more residues than the scorer holds
  failed,     // the file could not be opened, decompressed or parsed
  not_scored, // read, but gives no number (the reason says why)
};
std::string_view status_name(RowStatus status);

struct ResultRow {
  std::string name;  // as given, with #model / :chain when models or chains are scored apart
  int model = 0;     // the model's number in the file; 0 when the file was not read
  std::string chain;  // the chain scored, or the chains joined, comma-separated
  int residues = 0;
  RowStatus status = RowStatus::failed;
  double total = 0.0;  // only for ok rows
  TermEnergies terms;  // only for ok rows
  std::string reason;  // why a row is not ok
  // Quality estimates of an ok row (energy/quality.hpp); NaN when the
  // quality model was not loaded.
  double quality = std::numeric_limits<double>::quiet_NaN();
  double native_z = std::numeric_limits<double>::quiet_NaN();
  // With --extended: the row carries two more fields after native_z, the
  // orientation-pair energy (energy/orientation_pair.hpp, unweighted) and
  // extended_total (energy/orientation_pair.hpp: the terms with the table's
  // factors, plus weight x orientation; empty/null unless ok).
  bool extended = false;
  double orientation = 0.0;
  double extended_total = 0.0;
  // Last, the half-sphere energy (energy/half_sphere.hpp, unweighted): empty
  // or null when the table has none.
  double half_sphere = std::numeric_limits<double>::quiet_NaN();
};

// The term energies in the order of term_names (the printed order).
std::array<double, n_terms> term_values(const TermEnergies& terms);

// Seventeen significant digits: always reads back as the same double.
void append_round_trip(std::string& out, double v);

// Text for a tsv field: tabs and line ends, which would split the row,
// become blanks.
std::string tsv_text(std::string_view s);

// Header line and rows, without line ends. Numbers of ok rows at round-trip
// precision; the number fields of other rows are empty (tsv) or null
// (jsonl). Tabs and line ends inside text fields become blanks in tsv.
// quality and native_z come last, after reason, so that the columns before
// keep their places; they are empty (null) also where they are NaN. With
// `extended` (rows with `extended` set) orientation, extended_total and
// half_sphere follow them (half_sphere empty or null when the table has no
// half-sphere block).
std::string tsv_header(bool extended = false);
std::string tsv_row(const ResultRow& row);
std::string jsonl_row(const ResultRow& row);

}  // namespace cg
