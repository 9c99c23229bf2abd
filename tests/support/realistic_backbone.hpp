// Backbone tables with real peptide geometry for tests: per-row mean frame
// coordinates of N, O, C and the amide H measured on full-backbone PDB files,
// using the rebuild's own row and frame choice.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/residue.hpp"
#include "params/energy_tables.hpp"

namespace cg::test {

// A stretch of consecutive residues with N, CA, C and O present and every
// C(i)-N(i+1) bond at most 2.0 A, read from the first model of a PDB file
// (first alternate location). `helix` and `strand` mark residues inside the
// file's HELIX and SHEET records.
struct BackboneSegment {
  char chain = ' ';
  int n = 0;
  ResidueArray residues{0};
  std::vector<bool> helix;   // element i-1 for residue i
  std::vector<bool> strand;  // element i-1 for residue i
};

// All segments of at least three residues in `path`.
std::vector<BackboneSegment> read_backbone_segments(const std::string& path);

// Sums of frame coordinates per backbone row, trans and cis apart.
class BackboneRowStats {
 public:
  BackboneRowStats();
  // Adds every peptide unit of the segment.
  void add(const BackboneSegment& segment);
  // Per-row means into the eight backbone tables. A row without samples
  // takes the mean of its neighbours in dihedral (same span bins, up to
  // three bins away), else the mean over all rows of its kind (cis rows
  // fall back to the trans mean when no cis unit was seen).
  void fill(EnergyTables& tables) const;
  long units(bool cis) const { return cis ? cis_units_ : trans_units_; }
  int rows_seen(bool cis) const;

 private:
  struct Sums {
    std::array<double, 12> xyz{};  // N, O, H, C frame coordinates
    long count = 0;
  };
  std::vector<Sums> trans_, cis_;
  long trans_units_ = 0, cis_units_ = 0;
};

// The H of residue i+1 used for the amide-hydrogen columns: 1.0 A from N,
// opposite the preceding carbonyl's C->O direction.
Vec3 amide_hydrogen(const Vec3& n_next, const Vec3& c, const Vec3& o);

}  // namespace cg::test

namespace cg::test {

// The X-ray files of the shared structure set (in `shared_dir`/structures)
// that train the realistic table in the tests; the lysozyme family,
// ubiquitin, crambin and haemoglobin are left out for testing.
std::vector<std::string> backbone_training_files(const std::string& shared_dir);

// Backbone tables trained on the given files.
std::unique_ptr<EnergyTables> trained_backbone_tables(const std::vector<std::string>& paths,
                                                      BackboneRowStats* stats = nullptr);

}  // namespace cg::test
