// Decoys for validating and fitting a parameter set: for one native chain,
// C-alpha traces that a good energy function should rank worse than the
// native. Five kinds: the native sequence threaded without gaps onto windows
// of other chains; the native trace perturbed to chosen RMSDs while staying
// chain-like; the native trace carrying a shuffled sequence; template-based
// models (the native sequence placed on the C-alpha atoms of another chain
// through a structural alignment, gaps closed by a loop rule, part of them
// with stretches of the native kept, as a model that got part of the fold
// right); near-native models made by crankshaft moves of short segments.
// Everything is drawn from a seeded generator, so the same inputs give the
// same decoys. Every decoy carries its C-alpha RMSD and TM-score.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "train/chain.hpp"

namespace cg {

enum class DecoyKind { threading, perturbed, shuffled, template_based, near_native };
inline constexpr int n_decoy_kinds = 5;
std::string to_string(DecoyKind k);

struct Decoy {
  DecoyKind kind = DecoyKind::threading;
  std::string label;       // what it is (source window, target RMSD, shuffle number)
  std::vector<int> type;   // residue types, residue 1 at index 0
  std::vector<Vec3> ca;    // C-alpha trace
  double rmsd = 0.0;       // C-alpha RMSD to the native after superposition
  double tm = 1.0;         // TM-score against the native
};

struct DecoyOptions {
  int threadings = 20;
  // Target RMSDs of the perturbed traces, each made `per_target` times.
  std::vector<double> perturb_targets{0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 10.0};
  int per_target = 2;
  int shuffles = 5;
  // Perturbed traces keep no two C-alpha atoms (three or more apart in
  // sequence) closer than this, or than the native's own closest such pair
  // when that is closer (real chains: median 4.0 A, 5 % below 3.63 A).
  double clash_distance = 3.5;
  // Template-based models: this many chains of the pool (length within a
  // factor of two of the native) are aligned, the best `templates` of them
  // serve as templates, each for one model per fraction of native stretches
  // kept (0: the template alone).
  int template_candidates = 10;
  int templates = 4;
  std::vector<double> native_fractions{0.0, 0.3, 0.55, 0.8};
  // Near-native models: model m (1-based) carries m crankshaft moves.
  int near_natives = 10;
};

// `others` are the chains threading may draw windows from (the native
// itself is skipped by name). Windows holding a chain break are not used.
std::vector<Decoy> make_decoys(const Chain& native, const std::vector<Chain>& others,
                               const DecoyOptions& options, std::uint64_t seed);

// C-alpha RMSD of two equally long traces after optimal superposition.
double superposed_rmsd(const std::vector<Vec3>& a, const std::vector<Vec3>& b);

// Closest approach of two C-alpha atoms three or more residues apart.
double closest_nonlocal_approach(const std::vector<Vec3>& ca);

}  // namespace cg
