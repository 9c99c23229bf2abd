/*
 * Creates the per-residue file with its header, writes rows in batches and clears each batch for
 * reuse, then flushes at the end so that a failed write becomes InputError.
 */
#include "driver/residue_file.hpp"

#include "core/errors.hpp"

namespace cg {

void open_residue_file(std::ofstream& file, const std::string& path, bool weighted) {
  file.open(path, std::ios::binary | std::ios::trunc);
  if (!file) throw InputError(path + ": cannot be created for the per-residue rows");
  file << residue_tsv_header(weighted) << '\n';
}

void write_residue_rows(std::ostream& to, std::vector<ResidueRow>& rows, const Weights* weights) {
  for (const ResidueRow& row : rows) to << residue_tsv_row(row, weights) << '\n';
  rows.clear();
}

void finish_residue_file(std::ofstream& file, const std::string& path) {
  if (!file.flush()) throw InputError(path + ": the per-residue rows could not all be written");
}

}  // namespace cg
