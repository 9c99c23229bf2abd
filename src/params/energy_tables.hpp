// EnergyTables: every statistical parameter of the energy function, loaded
// once from the parameter directory and only read afterwards.
#pragma once
#include "core/table.hpp"

namespace cg {

inline constexpr int backbone_rows = 3600;

struct EnergyTables {
  // Backbone frame coordinates (coordinate 1..3, geometry row 1..3600) of N,
  // carbonyl O, amide H and carbonyl C, for trans and cis peptides.
  Table<2> xn{{3, backbone_rows}}, xo{{3, backbone_rows}}, xh{{3, backbone_rows}}, xc{{3, backbone_rows}};
  Table<2> xn_cis{{3, backbone_rows}}, xo_cis{{3, backbone_rows}}, xh_cis{{3, backbone_rows}},
      xc_cis{{3, backbone_rows}};

  Table<2> e_hbond_ca{{15, 18}};  // distance bin, angle bin
  Table<2> e_sas{{20, 20}};       // type, exposure bin
  // Per type: whole-residue sphere radius, side-chain sphere area, and the
  // CA-to-side-chain-centre distance in side-chain radii.
  Table<1> r_whole{{20}}, s_side{{20}}, d_side{{20}};
  Table<3> e_pairwise{{40, 20, 20}};  // oriented type, partner type, distance bin
  // type, preceding dihedral bin, angle bin, following dihedral bin; helix, strand, loop
  Table<4> e_sr_h{{20, 24, 6, 24}}, e_sr_s{{20, 24, 6, 24}}, e_sr_l{{20, 24, 6, 24}};
  Table<3> e_3body{{20, 20, 20}};  // three type codes in ascending order
  Table<3> e_tri{{192, 192, 2}};   // triplet index, triplet index, contact state

  // Packing term: energies and contact cut-offs indexed by two type codes.
  Table<2> self13{{20, 20}}, self14{{20, 20}}, self12{{20, 20}};
  Table<2> pair00{{20, 20}}, pair11{{20, 20}}, pair02{{20, 20}}, pair13{{20, 20}}, pair01{{20, 20}},
      pair03{{20, 20}}, pair30{{20, 20}};
  Table<2> rc_hh{{20, 20}}, interhh{{20, 20}};
  Table<2> rc_hs{{20, 20}}, interhs{{20, 20}};
  Table<2> rc_ss{{20, 20}}, interss{{20, 20}};
};

}  // namespace cg
