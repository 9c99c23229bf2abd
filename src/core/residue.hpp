// The residue model: the Residue record and the fixed per-type tables (residue names, atom slots, slot counts, placement angles).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/vec3.hpp"

namespace cg {

// Largest structure the programs read by default, in residues (cgscore's
// --max-residues changes it there); larger ones are skipped rather than
// scored in part.
inline constexpr int max_residues = 5000;
inline constexpr int n_residue_types = 20;
inline constexpr int max_slots = 14;

// Missing-atom sentinel: an atom is absent when its x coordinate equals it.
// Only x is ever tested.
inline constexpr double missing = 9999.0;

// Residue type codes that the algorithms single out.
inline constexpr int type_gly = 1;
inline constexpr int type_pro = 20;

// Atom slots shared by every type (slot 5 is CB for all types but glycine).
inline constexpr int slot_n = 1;
inline constexpr int slot_ca = 2;
inline constexpr int slot_c = 3;
inline constexpr int slot_o = 4;
inline constexpr int slot_cb = 5;

// Twenty 4-character entries, entry t starting at character 4(t-1)+1.
inline constexpr std::string_view residue_names =
    "GLY ALA VAL ILE LEU SER THR ASP ASN GLU GLN LYS ARG CYS MET PHE TYR TRP HIS PRO ";

struct Residue {
  std::int32_t type = type_gly;  // 1..20, order of residue_names
  bool cis_peptide = false;          // the peptide bond before this residue is cis
  char ss = 'L';                     // 'H', 'S' or 'L'
  double phi = 0.0;                  // radians, filled only by internal_coordinates
  double psi = 0.0;                  // radians, filled only by internal_coordinates
  // xyz[k-1] holds the atom of slot k (1..14); use atom(k) to keep the
  // 1-based slot numbers visible.
  std::array<Vec3, max_slots> xyz{};

  Vec3& atom(int k) { return xyz[k - 1]; }
  const Vec3& atom(int k) const { return xyz[k - 1]; }
  bool has(int k) const { return xyz[k - 1][0] != missing; }
};

// slot_atom_name(k, t): the 3-character name (blank padded) of slot k of type t;
// slots after the last atom of a type hold three blanks.
std::string_view slot_atom_name(int k, int t);

// atoms_per_res(t): number of heavy-atom slots of type t.
int atoms_per_res(int t);

// The polar angle and the dihedral that place C-beta, radians
// (70 and 124 degrees, as stored).
inline constexpr double cbeta_polar_angle = 1.2217304972019767;
inline constexpr double cbeta_dihedral = 2.1642083307296174;

// Type code of a 3-character residue name: p / 4 + 1 where p is the 1-based
// position of the name in residue_names (0 when absent, so unknown names are
// glycine).
int residue_type_code(std::string_view name3);

// Residue name of type t (3 characters).
std::string_view residue_name(int t);

// First slot k of type t whose name equals name3 (blanks significant), or 0.
int slot_of(std::string_view name3, int t);

}  // namespace cg
