// EnergyTables: every statistical parameter of the energy function, loaded
// once from the parameter directory and only read afterwards.
#pragma once
#include "core/table.hpp"

namespace cg {

inline constexpr int backbone_rows = 3600;

struct EnergyTables {
  // Backbone frame coordinates (coordinate 1..3, geometry row 1..3600) of N,
  // carbonyl O, amide H and carbonyl C, for trans and cis peptides.
  Table<2> frame_n{{3, backbone_rows}}, frame_o{{3, backbone_rows}}, frame_h{{3, backbone_rows}},
      frame_c{{3, backbone_rows}};
  Table<2> frame_n_cis{{3, backbone_rows}}, frame_o_cis{{3, backbone_rows}}, frame_h_cis{{3, backbone_rows}},
      frame_c_cis{{3, backbone_rows}};

  Table<2> hbond{{15, 18}};  // distance bin, angle bin
  Table<2> sas{{20, 20}};    // type, exposure bin
  // Per type: whole-residue sphere radius, side-chain sphere area, and the
  // CA-to-side-chain-centre distance in side-chain radii.
  Table<1> residue_radius{{20}}, side_chain_area{{20}}, side_chain_offset{{20}};
  Table<3> pairwise{{40, 20, 20}};  // oriented type, partner type, distance bin
  // type, preceding dihedral bin, angle bin, following dihedral bin; helix, strand, loop
  Table<4> short_range_helix{{20, 24, 6, 24}}, short_range_strand{{20, 24, 6, 24}},
      short_range_loop{{20, 24, 6, 24}};
  Table<3> three_body{{20, 20, 20}};  // three type codes in ascending order
  Table<3> triplet{{192, 192, 2}};    // triplet index, triplet index, contact state

  // Packing term: energies and contact cut-offs indexed by two type codes.
  Table<2> helix_i3{{20, 20}}, helix_i4{{20, 20}}, strand_i2{{20, 20}};
  Table<2> antiparallel_bonded{{20, 20}}, antiparallel_facing{{20, 20}}, antiparallel_bonded_step{{20, 20}},
      antiparallel_facing_step{{20, 20}}, parallel{{20, 20}}, parallel_step_forward{{20, 20}},
      parallel_step_backward{{20, 20}};
  Table<2> helix_helix_cutoff{{20, 20}}, helix_helix{{20, 20}};
  Table<2> helix_strand_cutoff{{20, 20}}, helix_strand{{20, 20}};
  Table<2> strand_strand_cutoff{{20, 20}}, strand_strand{{20, 20}};
};

}  // namespace cg
