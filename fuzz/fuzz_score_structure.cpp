// Fuzz target: one structure from text through the reader, the checks and
// the whole energy with the default parameter set, as cgscore scores it.
#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "energy/ca_energy.hpp"
#include "fuzz_support.hpp"
#include "io/input_checks.hpp"
#include "io/pdb_reader.hpp"
#include "params/loader.hpp"

namespace {

// Structures of fewer residues are skipped by the scorer.
constexpr int min_residues = 3;

const cg::EnergyTables& tables() {
  static const cg::EnergyTables t = cg::load_parameter_dir(CG_SOURCE_DIR "/energydata");
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cg::Structure residues;
  static cg::WorkArrays work;
  static const cg::Weights weights;
  static cg::Diagnostics diagnostics;  // not under test: dropped
  const cg::ImportStatus s = cg::import_pdb_text(cg::max_residues, cg::fuzz::as_text(data, size),
                                                 "fuzz.pdb", residues, cg::fuzz::null_stream());
  if (!s.refused.empty() || s.over_capacity || s.n < min_residues) return 0;
  if (!cg::calpha_trace_fault(residues, min_residues).empty()) return 0;
  cg::TermEnergies terms;
  diagnostics.clear();
  const double e = cg::ca_energy(residues, tables(), weights, terms, diagnostics, work);
  (void)e;
  return 0;
}
