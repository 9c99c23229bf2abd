// Fuzz target: the PDB reader on text in memory, then the checks that decide
// whether what it read can be scored or written back.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "io/input_checks.hpp"
#include "io/pdb_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cg::Structure residues(cg::max_residues);
  const cg::ImportStatus s = cg::import_pdb_text(cg::max_residues, cg::fuzz::as_text(data, size),
                                                 "fuzz.pdb", residues, cg::fuzz::null_stream());
  if (s.n < 0 || s.n > cg::max_residues) std::abort();
  if (s.refused.empty()) {
    (void)cg::calpha_trace_fault(residues, 3);
    (void)cg::atom_coordinate_fault(residues);
  }
  return 0;
}
