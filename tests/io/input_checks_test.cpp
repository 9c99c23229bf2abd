// The checks a structure passes before it is scored: a C-alpha trace the
// terms can compute with, and names without control bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "core/structure.hpp"
#include "io/input_checks.hpp"

namespace cg {
namespace {

// Each case builds a trace of residues of type 2 and checks calpha_trace_fault against the exact
// message; the 3 passed in is the minimum CA count the "at least 3 needed" message quotes.
TEST(InputChecks, CalphaTrace) {
  auto trace = [](std::initializer_list<Vec3> cas) {
    Structure r(static_cast<int>(cas.size()));
    int i = 0;
    for (const Vec3& x : cas) {
      ++i;
      r(i).type = 2;
      // Every slot is first marked absent by its x, so only the CA set below counts as present.
      for (int k = 1; k <= max_slots; ++k) r(i).atom(k)[0] = missing;
      if (x[0] != missing) r(i).atom(slot_ca) = x;
    }
    return r;
  };
  // Only x carries the absence sentinel; y and z of an absent CA are never looked at.
  const Vec3 none{missing, 0, 0};
  const struct {
    Structure residues;
    // An empty fault means the trace is accepted. The -0.0 case shows that points equal as numbers
    // count as the same point.
    std::string fault;
  } cases[] = {
      {trace({{0, 0, 0}, {3.8, 0, 0}, {7.6, 1, 0}}), ""},
      {trace({{0, 0, 0}, none, {3.8, 0, 0}, {7.6, 1, 0}}), ""},  // a gap is a chain break
      {trace({{0, 0, 0}, none, {3.8, 0, 0}}), "2 of 3 residues have a CA atom, at least 3 needed"},
      {trace({{0, 0, 0}, {3.8, 0, 0}, {0, 0, 0}}), "CA atoms of residues 1 and 3 at the same point"},
      {trace({{0, 0, 0}, {-0.0, 0, 0}, {7.6, 1, 0}}), "CA atoms of residues 1 and 2 at the same point"},
      // Large assemblies print coordinates past 9999.999 in the 8 columns.
      {trace({{0, 0, 0}, {3.8, 0, 10002.3}, {7.6, 1, 0}}), ""},
      {trace({{0, 0, 0}, {3.8, 0, 1e7 + 1}, {7.6, 1, 0}}),
       "CA of residue 2 (ALA): coordinate 10000001 beyond what the coordinate field holds (9999999)"},
      {trace({{0, 0, 0}, {3.8, -1e8, 0}, {7.6, 1, 0}}),
       "CA of residue 2 (ALA): coordinate -100000000 beyond what the coordinate field holds (9999999)"},
      {trace({{0, 0, 0}, {3.8, 0, std::nan("")}, {7.6, 1, 0}}),
       "CA of residue 2 (ALA): coordinate nan beyond what the coordinate field holds (9999999)"},
      {trace({{-9999999, 9999999, 0}, {3.8, 0, 0}, {7.6, 1, 0}}), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(calpha_trace_fault(c.residues, 3), c.fault) << c.fault;
}

TEST(InputChecks, ControlBytesInNames) {
  EXPECT_FALSE(has_control_byte("model 1.pdb"));
  // Bytes of 0x80 and above, as in UTF-8 sequences, are not control bytes.
  EXPECT_FALSE(has_control_byte("\xc3\xa9t\xc3\xa9.pdb"));  // UTF-8 is not control
  for (const std::string& name : {std::string("a\0b", 3), std::string("a\tb"), std::string("a\x7f"),
                                 std::string("\x1b[31m.pdb")})
    EXPECT_TRUE(has_control_byte(name)) << printable_name(name);
  // The length-5 constructor keeps the embedded NUL; each control byte becomes \x and two
  // uppercase hex digits, so NUL, tab and DEL give \x00, \x09 and \x7F.
  EXPECT_EQ(printable_name(std::string("a\0b\t\x7f", 5)), "a\\x00b\\x09\\x7F");
}

}  // namespace
}  // namespace cg
