// Backbone tables with real peptide geometry for tests: per-row mean frame
// coordinates of N, O, C and the amide H measured on full-backbone PDB files
// by the trainer, and the backbone segments of a file with its HELIX and
// SHEET ranges to check a rebuild against.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/structure.hpp"
#include "params/energy_tables.hpp"
#include "train/backbone_stats.hpp"

namespace cg::test {

// A stretch of consecutive residues with N, CA, C and O present and every
// C(i)-N(i+1) bond at most 2.0 A, read from the first model of a PDB file
// (first alternate location). `helix` and `strand` mark residues inside the
// file's HELIX and SHEET records.
struct BackboneSegment {
  char chain = ' ';
  int n = 0;
  Structure residues{0};
  std::vector<bool> helix;   // element i-1 for residue i
  std::vector<bool> strand;  // element i-1 for residue i
};

// All segments of at least three residues in `path`.
std::vector<BackboneSegment> read_backbone_segments(const std::string& path);

}  // namespace cg::test

namespace cg::test {

// The X-ray files of the shared structure set (in `shared_dir`/structures)
// that train the realistic table in the tests; the lysozyme family,
// ubiquitin, crambin and haemoglobin are left out for testing.
std::vector<std::string> backbone_training_files(const std::string& shared_dir);

// Backbone tables trained on the given files with the trainer's own row
// statistics (per-row means); the samples are left in `samples` when given.
std::unique_ptr<EnergyTables> trained_backbone_tables(const std::vector<std::string>& paths,
                                                      BackboneSamples* samples = nullptr);

}  // namespace cg::test
