// EnergyTables: every statistical parameter of the energy function, loaded
// once from the parameter directory and only read afterwards; and
// table_files, the files of that directory and which tables each carries.
// A new table is declared here twice: as a member, and in the layout of
// the file that carries it.
#pragma once
#include <array>
#include <string_view>

#include "core/table.hpp"
#include "params/file_layout.hpp"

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

// File names, in the order in which the loader reads them.
inline constexpr std::string_view file_backbone_trans = "dis_backbone_trans.dat";
inline constexpr std::string_view file_backbone_cis = "dis_backbone_cis.dat";
inline constexpr std::string_view file_hbond_ca = "e_hbond_ca.dat";
inline constexpr std::string_view file_sas = "e_sas.dat";
inline constexpr std::string_view file_sas_para = "para_sas_ca.dat";
inline constexpr std::string_view file_pairwise = "e_pairwise.dat";
inline constexpr std::string_view file_short_range = "e_short_range.dat";
inline constexpr std::string_view file_3body = "e_3body.dat";
inline constexpr std::string_view file_tri = "e_tri.dat";
inline constexpr std::string_view file_packing_h_self = "e_packing_h_self.dat";
inline constexpr std::string_view file_packing_s_self = "e_packing_s_self.dat";
inline constexpr std::string_view file_packing_s_pair = "e_packing_s_pair.dat";
inline constexpr std::string_view file_dis_packing_hh = "dis_packing_hh.dat";
inline constexpr std::string_view file_e_packing_hh = "e_packing_hh.dat";
inline constexpr std::string_view file_dis_packing_hs = "dis_packing_hs.dat";
inline constexpr std::string_view file_e_packing_hs = "e_packing_hs.dat";
inline constexpr std::string_view file_dis_packing_ss = "dis_packing_ss.dat";
inline constexpr std::string_view file_e_packing_ss = "e_packing_ss.dat";

inline constexpr int n_parameter_files = 18;

// Every file of the parameter directory, in the order the loader reads them
// and the writer writes them, with the tables it carries (see
// docs/tables/ for what each holds).
inline constexpr std::array<FileLayout, n_parameter_files> table_files = {{
    // One backbone geometry row per record: three coordinates of each of N,
    // O, H and C.
    {.name = file_backbone_trans,
     .format = format_i6_12f8_3,
     .tables = {{{"frame_n", &EnergyTables::frame_n},
                 {"frame_o", &EnergyTables::frame_o},
                 {"frame_h", &EnergyTables::frame_h},
                 {"frame_c", &EnergyTables::frame_c}}},
     .cells_per_record = 3},
    {.name = file_backbone_cis,
     .format = format_i6_12f8_3,
     .tables = {{{"frame_n_cis", &EnergyTables::frame_n_cis},
                 {"frame_o_cis", &EnergyTables::frame_o_cis},
                 {"frame_h_cis", &EnergyTables::frame_h_cis},
                 {"frame_c_cis", &EnergyTables::frame_c_cis}}},
     .cells_per_record = 3},
    {.name = file_hbond_ca,
     .format = format_2i5_f10_3,
     .tables = {{{"hbond", &EnergyTables::hbond}}},
     .placement = Placement::by_record},
    {.name = file_sas, .format = format_2i5_f10_5, .tables = {{{"sas", &EnergyTables::sas}}}},
    {.name = file_sas_para,
     .format = format_i4_3f10_3,
     .tables = {{{"residue_radius", &EnergyTables::residue_radius},
                 {"side_chain_area", &EnergyTables::side_chain_area},
                 {"side_chain_offset", &EnergyTables::side_chain_offset}}}},
    {.name = file_pairwise, .format = format_3i4_f10_5, .tables = {{{"pairwise", &EnergyTables::pairwise}}}},
    {.name = file_short_range,
     .format = format_4i3_3f10_5,
     .tables = {{{"short_range_helix", &EnergyTables::short_range_helix},
                 {"short_range_strand", &EnergyTables::short_range_strand},
                 {"short_range_loop", &EnergyTables::short_range_loop}}}},
    // Only ascending triples are stored; the first real is not used.
    {.name = file_3body,
     .format = format_3i4_2f10_5,
     .tables = {{{"three_body", &EnergyTables::three_body}}},
     .walk = Walk::ascending,
     .first_real = 1},
    // Contact state slowest, then the two triplet indices.
    {.name = file_tri,
     .format = format_3i5_f12_6,
     .tables = {{{"triplet", &EnergyTables::triplet}}},
     .last_index_slowest = true},
    {.name = file_packing_h_self,
     .format = format_2i8_2f10_3,
     .tables = {{{"helix_i3", &EnergyTables::helix_i3}, {"helix_i4", &EnergyTables::helix_i4}}},
     .placement = Placement::by_record},
    {.name = file_packing_s_self,
     .format = format_2i8_f10_3,
     .tables = {{{"strand_i2", &EnergyTables::strand_i2}}},
     .placement = Placement::by_record},
    {.name = file_packing_s_pair,
     .format = format_2i8_7f10_3,
     .tables = {{{"antiparallel_bonded", &EnergyTables::antiparallel_bonded},
                 {"antiparallel_facing", &EnergyTables::antiparallel_facing},
                 {"antiparallel_bonded_step", &EnergyTables::antiparallel_bonded_step},
                 {"antiparallel_facing_step", &EnergyTables::antiparallel_facing_step},
                 {"parallel", &EnergyTables::parallel},
                 {"parallel_step_forward", &EnergyTables::parallel_step_forward},
                 {"parallel_step_backward", &EnergyTables::parallel_step_backward}}},
     .placement = Placement::by_record},
    // The contact cut-offs and energies of segment pairs: a distance file
    // read in lock step with its energy file, whose records place both.
    {.name = file_dis_packing_hh,
     .format = format_2i8_f10_3,
     .tables = {{{"helix_helix_cutoff", &EnergyTables::helix_helix_cutoff}}},
     .walk = Walk::ascending,
     .placement = Placement::by_next_file},
    {.name = file_e_packing_hh,
     .format = format_2i8_f10_3,
     .tables = {{{"helix_helix", &EnergyTables::helix_helix}}},
     .walk = Walk::ascending,
     .placement = Placement::by_record},
    {.name = file_dis_packing_hs,
     .format = format_2i8_f10_3,
     .tables = {{{"helix_strand_cutoff", &EnergyTables::helix_strand_cutoff}}},
     .placement = Placement::by_next_file},
    {.name = file_e_packing_hs,
     .format = format_2i8_f10_3,
     .tables = {{{"helix_strand", &EnergyTables::helix_strand}}},
     .placement = Placement::by_record},
    {.name = file_dis_packing_ss,
     .format = format_2i8_f10_3,
     .tables = {{{"strand_strand_cutoff", &EnergyTables::strand_strand_cutoff}}},
     .walk = Walk::ascending,
     .placement = Placement::by_next_file},
    {.name = file_e_packing_ss,
     .format = format_2i8_f10_3,
     .tables = {{{"strand_strand", &EnergyTables::strand_strand}}},
     .walk = Walk::ascending,
     .placement = Placement::by_record},
}};

// Calls visit(name, table member, decimals) for every table, in the order of
// the files and of the tables within each.
template <class Visit>
void for_each_carried_table(Visit&& visit) {
  for (const FileLayout& file : table_files)
    for (int k = 0; k < file.table_count(); ++k)
      visit(file.tables[static_cast<std::size_t>(k)].name, file.tables[static_cast<std::size_t>(k)].table,
            file.format.decimals);
}

}  // namespace cg
