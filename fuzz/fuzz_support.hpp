// Shared pieces of the fuzz targets: a stream that drops what is written to
// it (the readers' reports are not what is under test), and the fuzzer's
// bytes as text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "io/residue_assembly.hpp"

namespace cg::fuzz {

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A stream that accepts everything and keeps nothing.
inline std::ostream& null_stream() {
  static NullBuffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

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
