// Modified amino acids that structure files carry in the chain (mostly as
// HETATM records) and the standard residue each is read as. The backbone and
// C-beta of these residues are those of their parent, which is all the
// C-alpha trace scoring uses; leaving them out would cut a hole in the chain
// and count a chain break where there is none. The list holds the
// modifications common in the archive (selenomethionine of phasing,
// phosphorylation, oxidised and alkylated cysteines, methylated and
// acetylated lysines, hydroxyproline, ...); docs/cgscore.md lists it.
#pragma once
#include <array>
#include <string_view>
#include <utility>

#include "core/residue.hpp"

namespace cg {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 34> modified_residue_parents{{
    {"MSE", "MET"}, {"FME", "MET"}, {"MHO", "MET"}, {"MME", "MET"},  // selenomethionine, N-formyl, oxidised, N-methyl
    {"SEP", "SER"}, {"SAC", "SER"},                                  // phospho-, acetyl-serine
    {"TPO", "THR"},                                                  // phosphothreonine
    {"PTR", "TYR"}, {"TYS", "TYR"}, {"IYR", "TYR"},                  // phospho-, sulfo-, iodo-tyrosine
    {"SEC", "CYS"}, {"CSZ", "CYS"}, {"CSO", "CYS"}, {"CSD", "CYS"},  // selenocysteine, selanyl-, hydroxy-, sulfinic
    {"CME", "CYS"}, {"OCS", "CYS"}, {"CSX", "CYS"}, {"CAS", "CYS"},  // mercaptoethanol adduct, sulfonic, oxide, cacodylate
    {"SMC", "CYS"}, {"YCM", "CYS"}, {"CSS", "CYS"},                  // S-methyl, carboxamidomethyl, persulfide
    {"MLY", "LYS"}, {"M3L", "LYS"}, {"MLZ", "LYS"}, {"ALY", "LYS"},  // di-, tri-, mono-methyl, acetyl-lysine
    {"KCX", "LYS"}, {"LLP", "LYS"},                                  // carbamylated, pyridoxal phosphate adduct
    {"HYP", "PRO"},                                                  // hydroxyproline
    {"HIC", "HIS"}, {"NEP", "HIS"},                                  // methyl-, phospho-histidine
    {"CGU", "GLU"},                                                  // carboxyglutamate
    {"MEN", "ASN"},                                                  // N-methylasparagine
    {"NLE", "LEU"}, {"AGM", "ARG"},                                  // norleucine, methylarginine
}};

// The residue type a modified amino acid is read as, or 0 when `name3` is
// not one of the list.
inline int modified_residue_parent(std::string_view name3) {
  for (const auto& [name, parent] : modified_residue_parents)
    if (name == name3) return residue_type_code(parent);
  return 0;
}

}  // namespace cg
