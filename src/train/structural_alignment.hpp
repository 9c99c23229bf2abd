// Structural comparison of C-alpha traces for the trainer: least-squares
// superposition (quaternion form, so the rotation is always proper), the
// TM-score of a model against its native (residue i against residue i), and
// a sequence-independent structural alignment of two chains that maximises
// the TM-score (dynamic programming on a distance score, iterated with the
// superposition it implies). Deterministic: fixed search order, no random
// numbers, so every run gives the same alignments and scores.
#pragma once
#include <vector>

#include "core/vec3.hpp"

namespace cg {

// x -> rotation * x + shift.
struct RigidMotion {
  double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 shift{0, 0, 0};
  Vec3 apply(const Vec3& x) const;
};

// The motion that brings `mobile` onto `fixed` (paired point by point) with
// the least sum of squared distances. Empty input gives the identity.
RigidMotion kabsch(const std::vector<Vec3>& fixed, const std::vector<Vec3>& mobile);

// The distance scale of the TM-score for a chain of `length` residues:
// 1.24 (L - 15)^(1/3) - 1.8, never below 0.5 A.
double tm_d0(int length);

// TM-score of the paired points (fixed[k] with mobile[k]) normalised by
// `norm_length`, maximised over superpositions found by seeding on
// fragments (all pairs, then halves, quarters, ... down to `shortest_seed`
// pairs) and iterating on the pairs closer than a cut-off. The motion that
// gave the best score is returned through `best` when given.
double paired_tm_score(const std::vector<Vec3>& fixed, const std::vector<Vec3>& mobile, int norm_length,
                       RigidMotion* best = nullptr, int shortest_seed = 8);

// TM-score of a model against its native, residue i with residue i,
// normalised by the native length. Both traces must be equally long.
double tm_score(const std::vector<Vec3>& native, const std::vector<Vec3>& model);

struct StructuralAlignment {
  std::vector<int> partner;  // for each residue of a: index into b, or -1
  int aligned = 0;
  double tm = 0.0;           // TM-score normalised by the length of a
  double tm_by_b = 0.0;      // the same pairs and motion, normalised by the length of b
  double identity = 0.0;     // identical types among aligned pairs / shorter length
  RigidMotion motion;        // brings b onto a
};

// How hard the alignment searches: starts from the best gapless register
// and from the secondary-structure alignment, each refined up to
// `refinements` times. The quick search (secondary-structure start, two
// refinements) serves to screen many pairs.
struct AlignmentEffort {
  bool gapless_start = true;
  int refinements = 6;
  bool whole_seeds_only = false;  // superpositions seeded on all pairs and halves only
};
inline constexpr AlignmentEffort quick_alignment{false, 2, true};

// Aligns chain b onto chain a. `type_a`/`type_b` (may be empty) only serve
// the sequence identity of the result.
StructuralAlignment align_structures(const std::vector<Vec3>& a, const std::vector<Vec3>& b,
                                     const std::vector<int>& type_a = {}, const std::vector<int>& type_b = {},
                                     const AlignmentEffort& effort = {});

// Secondary-structure letter of every residue from C-alpha distances alone
// (helix 'H', strand 'E', other '-'): the i..i+4 distances of a helix are
// near 5.45, 5.18, 6.37 A and those of a strand near 6.1, 10.4, 13.0 A.
std::vector<char> trace_letters(const std::vector<Vec3>& ca);

}  // namespace cg
