// Families of training chains and a split by family: chains are linked when
// they share a fold or a sequence (structural TM-score or sequence identity
// over an alignment at or above a threshold, or one identical stretch of
// sequence), families are the connected groups of links, and whole
// families go to the validation part, so that no validation chain has a
// relative among the training chains.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "train/chain.hpp"

namespace cg {

struct FamilyOptions {
  // Two chains are linked at TM-score >= tm (normalised by the longer
  // chain, so that a small domain does not tie together every larger chain
  // that holds a similar motif) or identity >= identity (identical aligned
  // residues over the shorter length) in their structural alignment.
  double tm = 0.5;
  double identity = 0.3;
  // Only pairs whose lengths are within this ratio and whose helix and
  // strand fractions differ by at most `ss_difference` are aligned: a
  // chain below half the length of the other cannot reach TM-score 0.5
  // over the longer length, and chains of one fold share their
  // secondary-structure make-up.
  double length_ratio = 0.5;
  double ss_difference = 0.25;
  // Chains sharing an identical stretch of this many residues are linked
  // whatever their lengths.
  int shared_stretch = 20;
};

struct Families {
  std::vector<int> family;  // per chain: index of the first chain of its family
  long pairs_aligned = 0;
  long links = 0;
};

Families cluster_families(const std::vector<Chain>& chains, const FamilyOptions& options, std::ostream& progress);

// FNV-1a hash of a file name without its folders: a fixed order of
// families that does not follow the alphabet.
std::uint64_t name_hash(const std::string& name);

// Chooses whole families for validation until they hold `fraction` of the
// chains: families taken in the order of a fixed hash of their first
// chain's file name (not its place in the list), each taken when it still
// fits. Returns one flag per chain (1: validation).
std::vector<char> validation_by_family(const std::vector<std::string>& names, const Families& families,
                                       double fraction);

}  // namespace cg
