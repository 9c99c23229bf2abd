// The words the scoring program reports diagnostics in: the classic lines,
// and the same text after a name.
#include "driver/diagnostic_text.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace cg {
namespace {

TEST(DiagnosticText, ClassicLinesOfEachKind) {
  const struct {
    Diagnostic diagnostic;
    std::string line;
    std::string message;
  } cases[] = {
      {{DiagnosticKind::chain_break, 4},
       " warning: chain is broken at residue            4\n",
       "warning: chain is broken at residue            4"},
      {{DiagnosticKind::chain_break, 1234567},
       " warning: chain is broken at residue      1234567\n",
       "warning: chain is broken at residue      1234567"},
      // The overlap line does not name its residue.
      {{DiagnosticKind::atom_overlap, 12}, " error!!!!,atom overlap!\n", "error!!!!,atom overlap!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diagnostic_text(c.diagnostic), c.line);
    EXPECT_EQ(diagnostic_message(c.diagnostic), c.message);
  }
}

TEST(DiagnosticText, ListWrittenInOrderWithRepeats) {
  std::ostringstream out;
  write_diagnostics(out, {{DiagnosticKind::chain_break, 3},
                          {DiagnosticKind::chain_break, 3},
                          {DiagnosticKind::atom_overlap, 2}});
  EXPECT_EQ(out.str(),
            " warning: chain is broken at residue            3\n"
            " warning: chain is broken at residue            3\n"
            " error!!!!,atom overlap!\n");
  std::ostringstream none;
  write_diagnostics(none, {});
  EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace cg
