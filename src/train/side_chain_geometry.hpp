// Side-chain geometry measured on full-atom chains: the sphere sizes and
// centre offsets of the solvent-accessibility model (residue_radius, side_chain_area,
// side_chain_offset) and the side-chain contact cut-offs of the packing term (helix_helix_cutoff,
// helix_strand_cutoff, strand_strand_cutoff).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "params/energy_tables.hpp"

namespace cg {

// Carbon van der Waals radius: atom centres are padded by it to turn a
// cloud of atom centres into a sphere that bounds the atoms themselves.
inline constexpr double atom_radius = 1.7;
// Two residues touch when any side-chain heavy atoms (CA for glycine) are
// within this distance: the van der Waals contact of two carbons plus 1 A.
inline constexpr double heavy_contact_distance = 4.5;
// Residues closer in sequence than this are not counted as contacts.
inline constexpr int min_contact_separation = 3;
// The contact cut-off of a type pair is this quantile of the side-chain
// point distances of its touching residue pairs.
inline constexpr double contact_quantile = 0.9;
// Type pairs with fewer touching pairs are mixed with the pooled estimate,
// weighted as if the pooled estimate were this many pairs.
inline constexpr double contact_prior_pairs = 30.0;

struct SideChainGeometry {
  std::array<double, 20> residue_radius{}, side_chain_area{}, side_chain_offset{};
  std::array<std::array<double, 20>, 20> rc{};  // symmetric
  std::array<long, 20> residues_measured{};
  std::array<std::array<long, 20>, 20> contacts_measured{};
  long chains = 0;
};

// Measures every full-atom chain in `names`. The contact distances use the
// side-chain point of the scoring path (the C-beta rebuilt with `tables`
// from the C-alpha trace, C-alpha for glycine), so `tables` must already
// hold the backbone rows.
SideChainGeometry measure_side_chains(const std::vector<std::string>& names,
                                      const EnergyTables& tables, std::ostream& progress);

// Copies the measured values into the tables (rc into all three contact
// cut-off tables).
void apply_side_chain_geometry(const SideChainGeometry& g, EnergyTables& tables);

}  // namespace cg
