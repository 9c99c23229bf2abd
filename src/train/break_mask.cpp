#include "train/break_mask.hpp"

#include <algorithm>
#include <cmath>

namespace cg {

bool BreakMask::clean(int lo, int hi) const {
  lo = std::max(lo, 1);
  hi = std::min(hi, n);
  if (hi <= lo) return true;
  return broken_before[hi] == broken_before[lo];
}

BreakMask make_break_mask(const std::vector<Vec3>& ca) {
  BreakMask mask;
  mask.n = static_cast<int>(ca.size());
  mask.broken_before.assign(mask.n + 2, 0);
  for (int i = 2; i <= mask.n; ++i) {
    const Vec3& a = ca[i - 2];
    const Vec3& b = ca[i - 1];
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A missing C-alpha (x at the sentinel) breaks the trace as well; NaN
    // compares false and is therefore a break too.
    const bool ok = a[0] != missing && b[0] != missing && d <= ca_break_distance;
    mask.broken_before[i] = mask.broken_before[i - 1] + (ok ? 0 : 1);
  }
  mask.broken_before[mask.n + 1] = mask.broken_before[mask.n];
  return mask;
}

}  // namespace cg
