// The checks the reader targets share: every model and chain of the records
// assembled and reported on.
#pragma once
#include <cstdlib>

#include "fuzz_support.hpp"
#include "io/residue_assembly.hpp"

namespace cg::fuzz {

// Every model and chain of the records assembled and reported on, with the
// invariants the scorer relies on checked (a broken one aborts, which the
// fuzzer records as a finding).
inline void check_records(const AtomRecords& records, Structure& residues, ResidueAssembly& assembly) {
  for (const AtomRecord& a : records.atoms)
    if (a.chain < 0 || static_cast<std::size_t>(a.chain) >= records.chains.size() || a.model < 1 ||
        a.model > records.model_count())
      std::abort();
  for (int model = 1; model <= records.model_count(); ++model) {
    for (int chain : chains_of_model(records, model)) {
      assemble_residues(records, {.model = model, .chain = chain, .max_residues = 50}, residues, assembly);
      if (residues.size() != assembly.stored() || assembly.stored() > 50 ||
          assembly.residues < assembly.stored())
        std::abort();
      for (int r = 1; r <= assembly.stored(); ++r) (void)residue_label(records, assembly, r);
      write_reader_notes(null_stream(), records, assembly, NoteStyle::located);
    }
  }
}

}  // namespace cg::fuzz
