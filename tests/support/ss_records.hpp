// Secondary structure as a PDB file's HELIX and SHEET records state it, per
// residue in the order the reader numbers residues, and its agreement with
// an assignment of H/S/L letters.
#pragma once
#include <string>

namespace cg::test {

// 'H' for residues inside a HELIX record's range, 'E' inside a SHEET
// strand, '-' otherwise; one letter per residue of the first model, with the
// reader's residue boundaries (number, insertion code, residue name) and
// skips (hydrogens, a leading ACE cap, non-ATOM records).
std::string recorded_ss(const std::string& pdb_path);

struct SsAgreement {
  int residues = 0;
  int helix_recorded = 0, helix_found = 0;    // recorded H residues, of them assigned H
  int helix_assigned = 0, helix_correct = 0;  // assigned H residues, of them recorded H
  int strand_recorded = 0, strand_found = 0;
  int strand_assigned = 0, strand_correct = 0;
  int same_state = 0;  // H-H, E-S and other-L matches

  SsAgreement& operator+=(const SsAgreement& o);
};

// recorded (H, E, -) against assigned (H, S, L), of equal length.
SsAgreement compare_ss(const std::string& recorded, const std::string& assigned);

}  // namespace cg::test
