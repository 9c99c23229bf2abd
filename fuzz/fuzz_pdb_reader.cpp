// Fuzz target: the PDB reader on text in memory (every model and chain
// assembled into residues and reported on), then the checks that decide
// whether what it read can be scored or written back.
#include <cstdlib>

#include "record_checks.hpp"
#include "io/input_checks.hpp"
#include "io/pdb_reader.hpp"
#include "io/residue_assembly.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cg::Structure residues(cg::max_residues);
  static cg::AtomRecords records;
  static cg::ResidueAssembly assembly;
  records.clear();
  records.path = "fuzz.pdb";
  cg::parse_pdb_records(cg::fuzz::as_text(data, size), records, {}, false);
  if (!records.refused.empty()) return 0;
  cg::fuzz::check_records(records, residues, assembly);
  cg::assemble_residues(records, {.max_residues = cg::max_residues}, residues, assembly);
  (void)cg::calpha_trace_fault(residues, 3);
  (void)cg::atom_coordinate_fault(residues);
  return 0;
}
