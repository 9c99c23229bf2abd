/*
 * Answers lookups on the fixed residue tables: the atom-slot names and slot count of each type,
 * and conversions between three-letter residue names and type codes 1..20. Each function indexes
 * the tables directly with 1-based numbers and no range check, so t must lie in 1..20 and k in
 * 1..max_slots.
 */
#include "core/residue.hpp"

namespace cg {
namespace {

// The atoms of one type: count is how many leading slots hold an atom, and names always has
// max_slots entries.
struct TypeSlots {
  int count;
  std::array<std::string_view, max_slots> names;
};

// The name of every slot after a type's last atom, so each row of kSlots fills all max_slots
// entries.
constexpr std::string_view B = "   ";

// Slot names per type code 1..20; names are PDB atom-name columns 14-16.
constexpr std::array<TypeSlots, n_residue_types> kSlots{{
    {4, {"N  ", "CA ", "C  ", "O  ", B, B, B, B, B, B, B, B, B, B}},                                 // GLY
    {5, {"N  ", "CA ", "C  ", "O  ", "CB ", B, B, B, B, B, B, B, B, B}},                             // ALA
    {7, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG1", "CG2", B, B, B, B, B, B, B}},                     // VAL
    {8, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG1", "CG2", "CD1", B, B, B, B, B, B}},                 // ILE
    {8, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD1", "CD2", B, B, B, B, B, B}},                 // LEU
    {6, {"N  ", "CA ", "C  ", "O  ", "CB ", "OG ", B, B, B, B, B, B, B, B}},                         // SER
    {7, {"N  ", "CA ", "C  ", "O  ", "CB ", "OG1", "CG2", B, B, B, B, B, B, B}},                     // THR
    {8, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "OD1", "OD2", B, B, B, B, B, B}},                 // ASP
    {8, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "OD1", "ND2", B, B, B, B, B, B}},                 // ASN
    {9, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD ", "OE1", "OE2", B, B, B, B, B}},             // GLU
    {9, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD ", "OE1", "NE2", B, B, B, B, B}},             // GLN
    {9, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD ", "CE ", "NZ ", B, B, B, B, B}},             // LYS
    {11, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD ", "NE ", "CZ ", "NH1", "NH2", B, B, B}},    // ARG
    {6, {"N  ", "CA ", "C  ", "O  ", "CB ", "SG ", B, B, B, B, B, B, B, B}},                         // CYS
    {8, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "SD ", "CE ", B, B, B, B, B, B}},                 // MET
    {11, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD1", "CD2", "CE1", "CE2", "CZ ", B, B, B}},    // PHE
    {12, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD1", "CD2", "CE1", "CE2", "CZ ", "OH ", B, B}},// TYR
    {14, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD1", "CD2", "NE1", "CE2", "CE3", "CZ2", "CZ3", "CH2"}},  // TRP
    {10, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "ND1", "CD2", "CE1", "NE2", B, B, B, B}},        // HIS
    {7, {"N  ", "CA ", "C  ", "O  ", "CB ", "CG ", "CD ", B, B, B, B, B, B, B}},                     // PRO
}};

}  // namespace

std::string_view slot_atom_name(int k, int t) { return kSlots[t - 1].names[k - 1]; }

int atoms_per_res(int t) { return kSlots[t - 1].count; }

int residue_type_code(std::string_view name3) {
  const auto p = residue_names.find(name3);
  // The 1-based position of the match, or 0 when the name is absent. For example, "ALA" is found
  // at index 4, so pos is 5 and the code is 5 / 4 + 1 = 2; an absent name gives 0 / 4 + 1 = 1,
  // glycine.
  const int pos = p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
  return pos / 4 + 1;
}

// Entry t starts at offset 4(t-1); for example, t = 20 reads offsets 76..78, "PRO".
std::string_view residue_name(int t) { return residue_names.substr(4 * (t - 1), 3); }

int slot_of(std::string_view name3, int t) {
  // All max_slots slots are scanned, blank ones included, and the first match wins.
  for (int k = 1; k <= max_slots; ++k)
    if (slot_atom_name(k, t) == name3) return k;
  return 0;
}

}  // namespace cg
