/*
 * Builds decoy C-alpha traces for one native chain in five families, all drawn from one generator
 * seeded by the caller. The families are threading windows of other chains, noise-perturbed traces
 * bisected to target RMSDs, sequence shuffles on the native trace, template models from structural
 * alignments with optional native stretches, and near-native crankshaft models. Every decoy
 * carries the native's type sequence. RMSD after superposition and TM-score against the native are
 * recorded for each family except the shuffles, whose RMSD is set to zero.
 */
#include "train/decoys.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "geometry/primitives.hpp"
#include "geometry/superpose.hpp"
#include "train/break_mask.hpp"
#include "train/structural_alignment.hpp"
#include "train/trace_moves.hpp"

namespace cg {

std::string to_string(DecoyKind k) {
  switch (k) {
    case DecoyKind::threading: return "threading";
    case DecoyKind::perturbed: return "perturbed";
    case DecoyKind::shuffled: return "shuffled";
    case DecoyKind::template_based: return "template";
    case DecoyKind::near_native: return "near-native";
  }
  return "?";
}

// Empty or mismatched inputs give 0.0; pairs are 1-based and match atom i of a with atom i of b.
double superposed_rmsd(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  const int n = static_cast<int>(a.size());
  if (n == 0 || static_cast<int>(b.size()) != n) return 0.0;
  // The toolkit's least-squares fit moves b onto a.
  std::vector<double> xa(n), ya(n), za(n), xb(n), yb(n), zb(n);
  std::vector<AtomPair> pairs(n);
  for (int i = 0; i < n; ++i) {
    xa[i] = a[i][0], ya[i] = a[i][1], za[i] = a[i][2];
    xb[i] = b[i][0], yb[i] = b[i][1], zb[i] = b[i][2];
    pairs[i] = {i + 1, i + 1};
  }
  least_squares_fit(xa, ya, za, xb, yb, zb, n, pairs, n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double dx = xa[i] - xb[i], dy = ya[i] - yb[i], dz = za[i] - zb[i];
    sum += dx * dx + dy * dy + dz * dz;
  }
  return std::sqrt(sum / n);
}

// Smallest distance between C-alpha atoms at least three apart in sequence, found on squared
// distances with one square root at the end; fewer than four atoms give the square root of 1e30.
double closest_nonlocal_approach(const std::vector<Vec3>& ca) {
  double best = 1e30;
  for (std::size_t i = 0; i < ca.size(); ++i)
    for (std::size_t j = i + 3; j < ca.size(); ++j) {
      const Vec3 d = difference(ca[i], ca[j]);
      best = std::min(best, dot(d, d));
    }
  return std::sqrt(best);
}

std::vector<Decoy> make_decoys(const Chain& native, const std::vector<Chain>& others,
                               const DecoyOptions& options, std::uint64_t seed) {
  std::vector<Decoy> decoys;
  const int n = native.size();
  // Fewer than four residues give no decoys at all.
  if (n < 4) return decoys;
  std::mt19937_64 rng(seed);

  // Threading: gapless windows of other chains at least as long.
  {
    std::vector<const Chain*> pool;
    for (const Chain& c : others)
      if (c.size() >= n && c.name != native.name) pool.push_back(&c);
    int made = 0;
    // Each wanted threading gets 50 draws on average; a draw whose window crosses a break is
    // dropped, so fewer may be made.
    for (int attempt = 0; attempt < 50 * options.threadings && made < options.threadings && !pool.empty();
         ++attempt) {
      const Chain& src = *pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
      // start runs from 0 to size minus n so the window fits; the label reports it 1-based.
      const int start = std::uniform_int_distribution<int>(0, src.size() - n)(rng);
      const BreakMask mask = make_break_mask(src.ca);
      if (!mask.clean(start + 1, start + n)) continue;
      Decoy d;
      d.kind = DecoyKind::threading;
      d.type.assign(native.type.begin(), native.type.end());
      d.ca.assign(src.ca.begin() + start, src.ca.begin() + start + n);
      std::ostringstream label;
      label << src.name << ":" << start + 1;
      d.label = label.str();
      d.rmsd = superposed_rmsd(d.ca, native.ca);
      d.tm = tm_score(native.ca, d.ca);
      decoys.push_back(std::move(d));
      ++made;
    }
  }

  // Perturbed: Gaussian noise on the C-alpha bond angles and dihedrals,
  // scaled by bisection until the trace sits at the target RMSD; bond
  // lengths are kept, so the trace stays chain-like.
  {
    const InternalCoords native_ic = internal_of(native.ca);
    constexpr double angle_lo = 80.0 * 3.141592653589793 / 180.0;
    constexpr double angle_hi = 150.0 * 3.141592653589793 / 180.0;
    std::normal_distribution<double> normal(0.0, 1.0);
    // The clash distance is the lower of the option and the native's own closest approach, so the
    // native's own contacts never count as a clash.
    const double clash = std::min(options.clash_distance, closest_nonlocal_approach(native.ca));
    // bond[i] is the native distance between atoms i-1 and i; bond[0] stays 0.
    std::vector<double> bond(n, 0.0);
    for (int i = 1; i < n; ++i)
      bond[i] = point_distance(native.ca[i - 1], native.ca[i]);
    for (double target : options.perturb_targets)
      for (int copy = 0; copy < options.per_target; ++copy) {
        for (int attempt = 0; attempt < 20; ++attempt) {
          // Noise is drawn once per attempt and reused by trace_at, so the RMSD varies only with
          // the scale s, which is what lets bisection work.
          std::vector<double> za(n), zt(n);
          for (int i = 0; i < n; ++i) {
            za[i] = normal(rng);
            zt[i] = normal(rng);
          }
          auto trace_at = [&](double s) {
            InternalCoords ic = native_ic;
            // Only internal coordinates from index 3 on change; each angle is clamped to a band
            // widened to include the native value, and its noise is 0.3 times the torsion noise.
            for (int i = 3; i < n; ++i) {
              const double lo = std::min(angle_lo, native_ic.angle[i]);
              const double hi = std::max(angle_hi, native_ic.angle[i]);
              ic.angle[i] = std::clamp(ic.angle[i] + 0.3 * s * za[i], lo, hi);
              ic.torsion[i] += s * zt[i];
            }
            return rebuild(native.ca, ic);
          };
          // hi doubles from 0.02 while below 4.0 and short of the target, so it can reach 5.12;
          // then 30 halvings narrow the bracket and the hi side is used.
          double lo = 0.0, hi = 0.02;
          while (hi < 4.0 && superposed_rmsd(trace_at(hi), native.ca) < target) hi *= 2.0;
          for (int it = 0; it < 30; ++it) {
            const double mid = 0.5 * (lo + hi);
            (superposed_rmsd(trace_at(mid), native.ca) < target ? lo : hi) = mid;
          }
          Decoy d{DecoyKind::perturbed, "", std::vector<int>(native.type), trace_at(hi), 0.0};
          // A clashing trace whose clashes cannot be relieved drops this attempt.
          if (closest_nonlocal_approach(d.ca) < clash && !relieve_clashes(d.ca, bond, clash)) continue;
          d.rmsd = superposed_rmsd(d.ca, native.ca);
          // Relieving clashes moves the trace; keep it only near its target.
          if (std::abs(d.rmsd - target) > std::max(0.1, 0.15 * target)) continue;
          std::ostringstream label;
          label << "rmsd" << target << "#" << copy + 1;
          d.label = label.str();
          d.tm = tm_score(native.ca, d.ca);
          decoys.push_back(std::move(d));
          break;
        }
      }
  }

  // Shuffled sequence on the native trace.
  for (int s = 0; s < options.shuffles; ++s) {
    Decoy d;
    d.kind = DecoyKind::shuffled;
    d.type.assign(native.type.begin(), native.type.end());
    // A Fisher-Yates shuffle: each position swaps with a uniformly chosen position at or before
    // it.
    for (int i = n - 1; i > 0; --i)
      std::swap(d.type[i], d.type[std::uniform_int_distribution<int>(0, i)(rng)]);
    d.ca = native.ca;
    d.rmsd = 0.0;
    d.label = "shuffle#" + std::to_string(s + 1);
    decoys.push_back(std::move(d));
  }

  // Template-based models on the best-aligned of a few chains of similar
  // length; with a native fraction f, native stretches of 8 to 25 residues
  // covering about f of the chain replace the template atoms, and two
  // residues on each side of every stretch are rebuilt by the loop rule.
  if (options.templates > 0 && options.template_candidates > 0) {
    std::vector<const Chain*> pool;
    for (const Chain& c : others)
      if (c.name != native.name && 2 * c.size() >= n && c.size() <= 2 * n) pool.push_back(&c);
    struct Candidate {
      const Chain* chain;
      StructuralAlignment alignment;
    };
    std::vector<Candidate> candidates;
    // Candidates are drawn without replacement by erasing each pick from the pool.
    for (int m = 0; m < options.template_candidates && !pool.empty(); ++m) {
      const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng);
      const Chain* t = pool[pick];
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
      candidates.push_back({t, align_structures(native.ca, t->ca, native.type, t->type)});
    }
    // Best alignment TM-score first; the stable sort keeps draw order among ties.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.alignment.tm > y.alignment.tm; });
    std::uniform_int_distribution<int> stretch_length(8, 25);
    // Models far less compact than a globular chain of this length (radius
    // of gyration 2.2 n^0.38 A) or than the native are not protein-like:
    // their template is passed over for the next one.
    const double rg_limit = 1.3 * std::max(2.2 * std::pow(n, 0.38), radius_of_gyration(native.ca));
    int used = 0;
    for (std::size_t r = 0; used < options.templates && r < candidates.size(); ++r) {
      const Candidate& c = candidates[r];
      // Fewer than three aligned pairs skip the candidate without counting toward used.
      if (c.alignment.aligned < 3) continue;
      std::vector<Vec3> moved(c.chain->ca.size());
      // Template atoms are moved by the alignment's motion into the native's frame before the
      // model is built.
      for (std::size_t j = 0; j < moved.size(); ++j) moved[j] = c.alignment.motion.apply(c.chain->ca[j]);
      const std::vector<Vec3> base = template_model(n, c.alignment.partner, moved);
      if (base.empty() || radius_of_gyration(base) > rg_limit) continue;
      ++used;
      for (double frac : options.native_fractions) {
        std::vector<Vec3> pos = base;
        if (frac > 0.0) {
          std::vector<char> from_native(n, 0);
          int marked = 0;
          // For n = 100 and frac 0.3, wanted is 30; overlapping stretches count only newly marked
          // residues, the last stretch is added whole, and guard caps the draws at 1000.
          const int wanted = static_cast<int>(std::lround(frac * n));
          for (int guard = 0; marked < wanted && guard < 1000; ++guard) {
            // Capping len at n keeps the start range non-empty for short chains.
            const int len = std::min(n, stretch_length(rng));
            const int start = std::uniform_int_distribution<int>(0, n - len)(rng);
            for (int i = start; i < start + len; ++i) {
              marked += from_native[i] ? 0 : 1;
              from_native[i] = 1;
            }
          }
          std::vector<char> known(n, 1);
          for (int i = 0; i < n; ++i) {
            if (from_native[i]) pos[i] = native.ca[i];
            // Any residue within two positions of a switch between native and template is marked
            // unknown, on both sides, for close_gaps to rebuild.
            const bool edge = (i > 0 && from_native[i - 1] != from_native[i]) ||
                              (i + 1 < n && from_native[i + 1] != from_native[i]) ||
                              (i > 1 && from_native[i - 2] != from_native[i]) ||
                              (i + 2 < n && from_native[i + 2] != from_native[i]);
            if (edge) known[i] = 0;
          }
          pos = close_gaps(pos, known);
          // A failed gap closure drops this fraction only; the template still yields its other
          // fractions.
          if (pos.empty()) continue;
        }
        Decoy d;
        d.kind = DecoyKind::template_based;
        d.type.assign(native.type.begin(), native.type.end());
        d.ca = std::move(pos);
        d.rmsd = superposed_rmsd(d.ca, native.ca);
        d.tm = tm_score(native.ca, d.ca);
        std::ostringstream label;
        // TM-score and native fraction appear in the label as rounded percentages.
        label << c.chain->name << ":tm" << std::lround(100 * c.alignment.tm) << ":native" << std::lround(100 * frac);
        d.label = label.str();
        decoys.push_back(std::move(d));
      }
    }
  }

  // Near-native models: model m carries 2m crankshaft moves of segments
  // spanning 3 to 10 links, angles drawn around 0 with a 0.6 rad spread;
  // clashes are relieved as for the perturbed traces.
  if (options.near_natives > 0 && n >= 8) {
    const double clash = std::min(options.clash_distance, closest_nonlocal_approach(native.ca));
    std::vector<double> bond(n, 0.0);
    for (int i = 1; i < n; ++i)
      bond[i] = point_distance(native.ca[i - 1], native.ca[i]);
    std::normal_distribution<double> angle(0.0, 0.6);
    // lo ranges up to n-1-len, so the segment's far end lo + len stays a valid index.
    std::uniform_int_distribution<int> span(3, std::min(10, n - 1));
    for (int m = 1; m <= options.near_natives; ++m) {
      Decoy d;
      d.kind = DecoyKind::near_native;
      d.type.assign(native.type.begin(), native.type.end());
      d.ca = native.ca;
      // Model m makes 2m moves, so the third model makes six.
      for (int move = 0; move < 2 * m; ++move) {
        const int len = span(rng);
        const int lo = std::uniform_int_distribution<int>(0, n - 1 - len)(rng);
        crankshaft(d.ca, lo, lo + len, angle(rng));
      }
      // Unlike the perturbed traces, the model is kept whether or not relief succeeds and whatever
      // its RMSD.
      if (closest_nonlocal_approach(d.ca) < clash) relieve_clashes(d.ca, bond, clash);
      d.rmsd = superposed_rmsd(d.ca, native.ca);
      d.tm = tm_score(native.ca, d.ca);
      d.label = "moves" + std::to_string(2 * m);
      decoys.push_back(std::move(d));
    }
  }
  return decoys;
}

}  // namespace cg
