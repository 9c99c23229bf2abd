// BreakMask: where a C-alpha trace is broken (consecutive C-alpha atoms
// farther apart than a peptide link can reach), so that statistics can skip
// every feature whose C-alpha window spans a gap.
#pragma once
#include <vector>

#include "core/residue.hpp"

namespace cg {

// A trans peptide holds consecutive C-alpha atoms 3.80 +- 0.05 A apart; 4.2 A
// leaves room for deposited outliers while no real link reaches it.
inline constexpr double ca_break_distance = 4.2;

struct BreakMask {
  int n = 0;
  // broken_before[i] (0-based count up to residue i): number of broken links
  // among (1,2) .. (i-1,i); prefix sums make any window test O(1).
  std::vector<int> broken_before;

  // True when every link between consecutive residues of lo..hi (clamped to
  // 1..n) is intact.
  bool clean(int lo, int hi) const;
  // True when the link between residues i and i+1 is broken.
  bool broken_after(int i) const { return broken_before[i + 1] != broken_before[i]; }
};

// ca holds residues 1..n at indices 0..n-1.
BreakMask make_break_mask(const std::vector<Vec3>& ca);

}  // namespace cg
