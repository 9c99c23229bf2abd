// Backbone frame tables learned from real full-atom structures, so that the
// rebuilt backbone of a real C-alpha trace carries hydrogen bonds and the
// secondary-structure letters that go with them (synthetic backbone rows are
// arbitrary and leave every residue a loop).
#pragma once
#include <string>
#include <vector>

#include "params/energy_tables.hpp"

namespace cg::test {

// Overwrites the eight backbone tables of `tables` (trans and cis) with the
// per-row mean frame coordinates of N(i+1), O(i), H(i+1) and C(i) seen in
// `files`, filled in for sparse rows as the trainer does. Returns the number
// of peptide units used.
int learn_backbone_tables(EnergyTables& tables, const std::vector<std::string>& files);

// A few well-resolved full-atom files of the shared structures, helices and
// sheets both, to learn from.
std::vector<std::string> backbone_training_files();

}  // namespace cg::test
