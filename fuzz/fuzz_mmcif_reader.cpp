// Fuzz target: a structure file's bytes as the scorer takes them from a
// .cif or .cif.gz name: gunzipped when they start with the gzip magic
// number, read into atom records, then every model and chain assembled into
// residues and reported on.
#include <cstdlib>
#include <string>

#include "core/errors.hpp"
#include "record_checks.hpp"
#include "io/compressed_file.hpp"
#include "io/mmcif_reader.hpp"
#include "io/residue_assembly.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cg::Structure residues(cg::max_residues);
  static cg::AtomRecords records;
  static cg::ResidueAssembly assembly;
  // A few hundred kilobytes of atom sites at most, so that one input cannot
  // take the fuzzer's memory limit through decompression alone.
  constexpr std::size_t max_text = std::size_t{1} << 22;
  try {
    std::string text(cg::fuzz::as_text(data, size));
    if (cg::is_gzip(text)) text = cg::gunzip(text, "fuzz.cif.gz", max_text);
    records.clear();
    records.path = "fuzz.cif";
    records.format = cg::StructureFormat::mmcif;
    cg::parse_mmcif_records(text, records);
    cg::fuzz::check_records(records, residues, assembly);
  } catch (const cg::InputError&) {
    // Not mmCIF, no atom sites, or corrupt gzip data: reported, as it should be.
  }
  return 0;
}
