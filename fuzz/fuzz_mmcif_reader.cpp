// Fuzz target: a structure file's bytes as the scorer takes them from a
// .cif or .cif.gz name: gunzipped when they start with the gzip magic
// number, converted from mmCIF into PDB records, then read by the PDB reader.
#include <cstdlib>
#include <string>

#include "core/errors.hpp"
#include "fuzz_support.hpp"
#include "io/compressed_file.hpp"
#include "io/mmcif_reader.hpp"
#include "io/pdb_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cg::Structure residues(cg::max_residues);
  // A few hundred kilobytes of atom sites at most, so that one input cannot
  // take the fuzzer's memory limit through decompression alone.
  constexpr std::size_t max_text = std::size_t{1} << 22;
  try {
    std::string text(cg::fuzz::as_text(data, size));
    if (cg::is_gzip(text)) text = cg::gunzip(text, "fuzz.cif.gz", max_text);
    const cg::MmcifRecords records = cg::mmcif_atom_records(text, "fuzz.cif", cg::fuzz::null_stream());
    // Every converted line carries its model and chain.
    std::size_t lines = 0;
    for (char c : records.text) lines += c == '\n';
    if (records.model.size() < lines || records.chain.size() < lines) std::abort();
    const cg::ImportStatus s = cg::import_pdb_text(cg::max_residues, records.text, "fuzz.cif",
                                                   residues, cg::fuzz::null_stream());
    if (s.n < 0 || s.n > cg::max_residues) std::abort();
  } catch (const cg::InputError&) {
    // Not mmCIF, no atom sites, or corrupt gzip data: reported, as it should be.
  }
  return 0;
}
