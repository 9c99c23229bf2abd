/*
 * Groups training chains into families with a union-find over chain indices, then picks whole
 * families for validation. cluster_families first links chains that share an identical sequence
 * stretch, then aligns the pairs that pass a length and secondary-structure screen and links those
 * that align well enough. join keeps the lower index as root, so each family is named by its first
 * chain. validation_by_family orders those roots by name_hash of the root chain's file name and
 * fills the validation share greedily.
 */
#include "train/family_split.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <unordered_map>

#include "train/structural_alignment.hpp"

namespace cg {
namespace {

// Path halving: each visited node is pointed at its grandparent, so later finds along the same
// path take fewer steps.
int find_root(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

void join(std::vector<int>& parent, int a, int b) {
  a = find_root(parent, a);
  b = find_root(parent, b);
  // The lower index always becomes the root, so a family's root is its smallest chain index;
  // Families::family and validation_by_family rely on this.
  if (a != b) parent[std::max(a, b)] = std::min(a, b);
}

}  // namespace

std::uint64_t name_hash(const std::string& name) {
  const std::string base = std::filesystem::path(name).filename().string();
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : base) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

Families cluster_families(const std::vector<Chain>& chains, const FamilyOptions& o, std::ostream& progress) {
  const int n = static_cast<int>(chains.size());
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  Families out;
  // Identical stretches of sequence.
  {
    std::unordered_map<std::string, int> seen;
    for (int c = 0; c < n; ++c) {
      const auto& t = chains[c].type;
      // Every window of shared_stretch residues is keyed to the first chain that held it. A
      // 25-residue chain with stretch 20 gives the 6 windows starting at 0..5, and a chain shorter
      // than the stretch gives none.
      for (int i = 0; i + o.shared_stretch <= static_cast<int>(t.size()); ++i) {
        std::string key(t.begin() + i, t.begin() + i + o.shared_stretch);
        const auto [it, fresh] = seen.emplace(std::move(key), c);
        // A repeat inside one chain, or between chains already in one family, adds no link.
        if (!fresh && it->second != c && find_root(parent, it->second) != find_root(parent, c)) {
          join(parent, it->second, c);
          ++out.links;
        }
      }
    }
  }
  // Fold: the screened pairs, aligned quickly.
  std::vector<double> helix(n), strand(n);
  for (int c = 0; c < n; ++c) {
    const auto ss = trace_letters(chains[c].ca);
    const double len = std::max<std::size_t>(1, ss.size());
    helix[c] = std::count(ss.begin(), ss.end(), 'H') / len;
    strand[c] = std::count(ss.begin(), ss.end(), 'E') / len;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const Chain *a = &chains[i], *b = &chains[j];
      if (a->size() > b->size()) std::swap(a, b);
      // a is now the shorter chain. With length_ratio 0.5, a 40-residue chain against a
      // 100-residue chain is skipped, since 40 < 50.
      if (a->size() < 5 || a->size() < o.length_ratio * b->size()) continue;
      if (std::abs(helix[i] - helix[j]) > o.ss_difference || std::abs(strand[i] - strand[j]) > o.ss_difference)
        continue;
      // Chains already joined, by a stretch or an earlier alignment, are not aligned again, so
      // pairs_aligned counts only the alignments actually run.
      if (find_root(parent, i) == find_root(parent, j)) continue;
      ++out.pairs_aligned;
      const auto al = align_structures(a->ca, b->ca, a->type, b->type, quick_alignment);
      // b is the longer chain, so tm_by_b is the TM-score over the longer length.
      if (al.tm_by_b >= o.tm || al.identity >= o.identity) {
        join(parent, i, j);
        ++out.links;
      }
    }
    if ((i + 1) % 100 == 0)
      progress << "families: " << i + 1 << " chains screened, " << out.pairs_aligned << " pairs aligned, "
               << out.links << " links\n";
  }
  out.family.resize(n);
  for (int c = 0; c < n; ++c) out.family[c] = find_root(parent, c);
  return out;
}

std::vector<char> validation_by_family(const std::vector<std::string>& names, const Families& f, double fraction) {
  const int n = static_cast<int>(names.size());
  std::vector<int> size(n, 0), roots;
  for (int c = 0; c < n; ++c) {
    if (size[f.family[c]]++ == 0) roots.push_back(f.family[c]);
  }
  std::stable_sort(roots.begin(), roots.end(),
                   [&](int x, int y) { return name_hash(names[x]) < name_hash(names[y]); });
  // With fraction 0.1 and 1,482 chains, wanted is lround(148.2) = 148.
  const long wanted = std::lround(fraction * n);
  long taken = 0;
  std::vector<char> chosen(n, 0);
  for (int r : roots) {
    // A family that would overshoot is passed over rather than ending the loop, so smaller
    // families later in the hash order can still fill the remainder; taken never exceeds wanted.
    if (taken + size[r] > wanted) continue;
    chosen[r] = 1;
    taken += size[r];
  }
  std::vector<char> validation(n, 0);
  for (int c = 0; c < n; ++c) validation[c] = chosen[f.family[c]];
  return validation;
}

}  // namespace cg
