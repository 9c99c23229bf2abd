/*
 * Builds and formats per-residue rows. residue_row takes one residue's unweighted shares and
 * weighted total, and residue_tsv_row writes them in the header's column order.
 */
#include "driver/residue_rows.hpp"

#include <cmath>

#include "driver/result_writer.hpp"
#include "energy/ca_energy.hpp"

namespace cg {

ResidueRow residue_row(const ResidueShares& shares, const Structure& residues, int r,
                       const Weights& weights) {
  ResidueRow row;
  row.ss = residues(r).ss;
  const TermEnergies terms = shares.terms_of(r);
  row.terms = term_values(terms);
  row.weighted_total = weighted_total(terms, weights);
  return row;
}

std::array<double, n_terms> weight_values(const Weights& w) {
  std::array<double, n_terms> values{};
  // Only printed terms are filled; every other slot stays 0 from the value initialisation.
  for (const Term t : printed_terms) values[term_index(t)] = w[t];
  return values;
}

std::string residue_tsv_header(bool weighted) {
  std::string h = "structure\tchain\tresnum\tresname\tss";
  for (std::string_view t : term_names) (h += '\t') += t;
  h += "\tweighted_total";
  if (weighted)
    for (std::string_view t : term_names) (h += "\tw_") += t;
  h += "\tlocal_quality";
  return h;
}

std::string residue_tsv_row(const ResidueRow& row, const Weights* weights) {
  std::string line = tsv_text(row.structure);
  for (const std::string* field : {&row.chain, &row.number, &row.name}) {
    line += '\t';
    line += tsv_text(*field);
  }
  line += '\t';
  line += row.ss;
  for (const double v : row.terms) {
    line += '\t';
    append_round_trip(line, v);
  }
  line += '\t';
  append_round_trip(line, row.weighted_total);
  if (weights) {
    const auto w = weight_values(*weights);
    for (std::size_t t = 0; t < n_terms; ++t) {
      line += '\t';
      // The weighted shares are recomputed here from the unweighted terms, one product per column.
      append_round_trip(line, row.terms[t] * w[t]);
    }
  }
  line += '\t';
  // A non-finite local quality leaves the last field empty. Its tab is still written, so every row
  // keeps the header's column count.
  if (std::isfinite(row.local_quality)) append_round_trip(line, row.local_quality);
  return line;
}

}  // namespace cg
