/*
 * Makes the classic text of each diagnostic kind in one place. diagnostic_message strips the
 * leading blank and the newline from that same text, so the two forms cannot drift apart.
 */
#include "driver/diagnostic_text.hpp"

#include "core/fixed_columns.hpp"

namespace cg {

std::string diagnostic_text(const Diagnostic& d) {
  switch (d.kind) {
    case DiagnosticKind::chain_break:
      return " warning: chain is broken at residue " + free_format_int(d.residue) + "\n";
    case DiagnosticKind::atom_overlap: return " error!!!!,atom overlap!\n";
  }
  return {};
}

std::string diagnostic_message(const Diagnostic& d) {
  std::string text = diagnostic_text(d);
  text.erase(0, text.find_first_not_of(' '));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void write_diagnostics(std::ostream& out, const Diagnostics& diagnostics) {
  for (const Diagnostic& d : diagnostics) out << diagnostic_text(d);
}

}  // namespace cg
