#include "driver/ca_trace.hpp"

#include <string>

#include "core/errors.hpp"
#include "core/residue.hpp"
#include "driver/diagnostic_text.hpp"
#include "driver/score_structure.hpp"

namespace cg {
namespace {

// One-letter codes in the order of residue_names (type 1 .. 20).
constexpr std::string_view type_letters = "GAVILSTDNEQKRCMFYWHP";
// An unknown residue: glycine's type, as the readers give a residue name
// that is none of the twenty, and that name in the per-residue rows.
constexpr char unknown_letter = 'X';
constexpr std::string_view unknown_name = "UNK";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// The chain name of a trace's per-residue rows (a trace has none of its own).
constexpr std::string_view trace_chain = "A";

}  // namespace

int residue_type_of_letter(char letter) {
  letter = upper(letter);
  if (letter == unknown_letter) return type_gly;
  const std::size_t p = type_letters.find(letter);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

ResultRow score_ca_trace(const std::vector<Vec3>& ca, std::string_view sequence,
                         std::string_view name, const ScoringSet& set, ScoringScratch& scratch,
                         std::ostream& err, std::vector<ResidueRow>* residue_rows) {
  if (sequence.size() != ca.size())
    throw InputError(std::string(name) + ": " + std::to_string(sequence.size()) +
                     " residues in the sequence but " + std::to_string(ca.size()) +
                     " C-alpha positions");
  ResultRow row;
  row.name = std::string(name);
  row.model = 1;
  row.residues = static_cast<int>(ca.size());
  if (ca.size() > static_cast<std::size_t>(default_max_residues)) {
    row.residues = default_max_residues;  // as many as a file gives before the reader stops
    row.status = RowStatus::too_large;
    row.reason = too_large_reason(default_max_residues);
    return row;
  }
  for (std::size_t i = 0; i < sequence.size(); ++i)
    if (residue_type_of_letter(sequence[i]) == 0)
      throw InputError(std::string(name) + ": residue " + std::to_string(i + 1) + ": '" +
                       std::string(1, sequence[i]) + "' is not one of the twenty amino-acid letters " +
                       std::string(type_letters) + " nor X (unknown)");
  // Each record as the reader leaves a residue whose file holds only its
  // C-alpha: every other slot missing.
  const int n = static_cast<int>(ca.size());
  scratch.residues.clear();
  scratch.residues.resize(n);
  for (int i = 1; i <= n; ++i) {
    Residue& r = scratch.residues(i);
    r.type = residue_type_of_letter(sequence[static_cast<std::size_t>(i) - 1]);
    for (int k = 1; k <= max_slots; ++k) r.atom(k)[0] = missing;
    r.atom(slot_ca) = ca[static_cast<std::size_t>(i) - 1];
  }
  const std::size_t first_residue_row = residue_rows ? residue_rows->size() : 0;
  const StructureScore score =
      score_structure(scratch.residues, set, scratch.work, scratch.shares, {.residue_rows = residue_rows});
  row.status = score.status;
  row.reason = score.reason;
  row.total = score.total;
  row.terms = score.terms;
  row.quality = score.quality;
  row.native_z = score.native_z;
  row.orientation = score.orientation;
  row.extended_total = score.extended_total;
  row.half_sphere = score.half_sphere;
  // Chain A, numbered from 1, named by type (X: UNK, as a file that names
  // the residue so).
  for (int r = 1; residue_rows && r <= n && score.status == RowStatus::ok; ++r) {
    ResidueRow& residue = (*residue_rows)[first_residue_row + static_cast<std::size_t>(r) - 1];
    residue.structure = row.name;
    residue.chain = std::string(trace_chain);
    residue.number = std::to_string(r);
    const bool unknown = upper(sequence[static_cast<std::size_t>(r) - 1]) == unknown_letter;
    residue.name = std::string(unknown ? unknown_name : residue_name(scratch.residues(r).type));
  }
  for (const Diagnostic& d : score.diagnostics) err << name << ": " << diagnostic_message(d) << '\n';
  return row;
}

}  // namespace cg
