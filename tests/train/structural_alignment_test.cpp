// Structural comparison: the TM-score of a trace against itself is 1 under
// any rigid motion, a chain aligned with a copy of itself that lost a
// stretch recovers the residue pairs, and template-based models close their
// gaps with C-alpha steps.
#include "train/structural_alignment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/support.hpp"
#include "train/chain.hpp"
#include "train/decoys.hpp"
#include "train/trace_moves.hpp"

namespace cg {
namespace {

Chain shared_chain(const char* name) {
  std::ostringstream quiet;
  return read_chain(test::shared_dir() + "/structures/" + name, quiet);
}

std::vector<Vec3> turned(const std::vector<Vec3>& ca) {
  // 90 degrees about z, then a shift.
  std::vector<Vec3> out;
  for (const Vec3& p : ca) out.push_back({-p[1] + 3.0, p[0] - 7.0, p[2] + 1.0});
  return out;
}

double step(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(StructuralAlignment, TmScoreOfATraceAgainstItselfIsOne) {
  const Chain c = shared_chain("1ubq.pdb");
  EXPECT_NEAR(tm_score(c.ca, c.ca), 1.0, 1e-12);
  EXPECT_NEAR(tm_score(c.ca, turned(c.ca)), 1.0, 1e-9);
  const RigidMotion m = kabsch(c.ca, turned(c.ca));
  const auto back = turned(c.ca);
  for (std::size_t i = 0; i < c.ca.size(); ++i) EXPECT_LT(step(c.ca[i], m.apply(back[i])), 1e-6);
  EXPECT_NEAR(tm_d0(100), 1.24 * std::cbrt(85.0) - 1.8, 1e-12);
  EXPECT_EQ(tm_d0(10), 0.5);
}

TEST(StructuralAlignment, RecoversTheResiduePairsOfACopyThatLostAStretch) {
  const Chain c = shared_chain("1aki.pdb");
  const int n = c.size();
  // b: the chain without residues 40..49 (0-based), turned.
  std::vector<Vec3> cut;
  for (int i = 0; i < n; ++i)
    if (i < 40 || i >= 50) cut.push_back(c.ca[i]);
  const auto al = align_structures(c.ca, turned(cut), c.type, {});
  int right = 0;
  for (int i = 0; i < n; ++i) {
    const int want = i < 40 ? i : i >= 50 ? i - 10 : -1;
    if (want >= 0 && al.partner[i] == want) ++right;
  }
  EXPECT_GE(right, n - 10 - 4);
  EXPECT_GT(al.tm, 0.85);
  // The model of the full sequence on the shortened copy is near the native.
  std::vector<Vec3> moved;
  for (const Vec3& p : turned(cut)) moved.push_back(al.motion.apply(p));
  const auto model = template_model(n, al.partner, moved);
  ASSERT_EQ(static_cast<int>(model.size()), n);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(step(model[i - 1], model[i]), 3.8, 0.1) << i;
  EXPECT_GT(tm_score(c.ca, model), 0.85);
}

TEST(StructuralAlignment, UnrelatedChainsScoreLow) {
  const Chain a = shared_chain("1ubq.pdb"), b = shared_chain("1crn.pdb");
  const auto al = align_structures(a.ca, b.ca);
  EXPECT_LT(al.tm, 0.4);
  const auto again = align_structures(a.ca, b.ca);
  EXPECT_EQ(al.partner, again.partner);
  EXPECT_EQ(al.tm, again.tm);
}

}  // namespace
}  // namespace cg
