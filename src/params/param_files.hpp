// The parameter files: their names, record layouts and record counts, shared
// by the loader and the writer of parameter directories.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "core/residue.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// Layout of one record: `ints` integer fields of `int_width` columns from
// column 1, then `reals` real fields of `real_width` columns with `decimals`
// implied decimals. Every file of the directory has a layout of this shape
// (nIa followed by mFw.d).
struct RecordFormat {
  int ints;
  int int_width;
  int reals;
  int real_width;
  int decimals;

  // First column of integer n / real n (both 1-based).
  constexpr int int_first(int n) const { return 1 + (n - 1) * int_width; }
  constexpr int real_first(int n) const { return 1 + ints * int_width + (n - 1) * real_width; }
  constexpr int line_width() const { return ints * int_width + reals * real_width; }
};

inline constexpr RecordFormat format_i6_12f8_3{1, 6, 12, 8, 3};    // (I6,12F8.3)
inline constexpr RecordFormat format_2i5_f10_3{2, 5, 1, 10, 3};    // (2I5,F10.3)
inline constexpr RecordFormat format_2i5_f10_5{2, 5, 1, 10, 5};    // (2I5,F10.5)
inline constexpr RecordFormat format_i4_3f10_3{1, 4, 3, 10, 3};    // (I4,3F10.3)
inline constexpr RecordFormat format_3i4_f10_5{3, 4, 1, 10, 5};    // (3I4,F10.5)
inline constexpr RecordFormat format_4i3_3f10_5{4, 3, 3, 10, 5};   // (4I3,3F10.5)
inline constexpr RecordFormat format_3i4_2f10_5{3, 4, 2, 10, 5};   // (3I4,2F10.5)
inline constexpr RecordFormat format_3i5_f12_6{3, 5, 1, 12, 6};    // (3I5,F12.6)
inline constexpr RecordFormat format_2i8_2f10_3{2, 8, 2, 10, 3};   // (2I8,2F10.3)
inline constexpr RecordFormat format_2i8_f10_3{2, 8, 1, 10, 3};    // (2I8,F10.3)
inline constexpr RecordFormat format_2i8_7f10_3{2, 8, 7, 10, 3};   // (2I8,7F10.3)

// The largest record: four integers (4I3) and twelve reals (12F8.3).
inline constexpr int max_record_ints = 4;
inline constexpr int max_record_reals = 12;

// The fields of one record, integers and reals in column order.
struct ParamRecord {
  std::array<std::int32_t, max_record_ints> ints{};
  std::array<double, max_record_reals> reals{};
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

// Table extents that the files walk through.
inline constexpr int hbond_distance_bins = 15;
inline constexpr int hbond_angle_bins = 18;
inline constexpr int sas_exposure_bins = 20;
inline constexpr int oriented_types = 2 * n_residue_types;  // each type seen from two sides
inline constexpr int pairwise_distance_bins = 20;
inline constexpr int sr_dihedral_bins = 24;  // 15-degree bins over 360 degrees
inline constexpr int sr_angle_bins = 6;
inline constexpr int triplet_indices = 192;
inline constexpr int contact_states = 2;

// Record counts: one record per cell (or cell group) each file carries.
inline constexpr int records_backbone = backbone_rows;                                    // 3600
inline constexpr int records_hbond_ca = hbond_distance_bins * hbond_angle_bins;           // 270
inline constexpr int records_sas = n_residue_types * sas_exposure_bins;                   // 400
inline constexpr int records_sas_para = n_residue_types;                                  // 20
inline constexpr int records_pairwise =
    oriented_types * n_residue_types * pairwise_distance_bins;                            // 16000
inline constexpr int records_short_range =
    n_residue_types * sr_dihedral_bins * sr_angle_bins * sr_dihedral_bins;                // 69120
// Triples i <= j <= k of 20 codes: C(22, 3).
inline constexpr int records_3body = 22 * 21 * 20 / 6;                                    // 1540
inline constexpr int records_tri = contact_states * triplet_indices * triplet_indices;    // 73728
inline constexpr int records_packing_full = n_residue_types * n_residue_types;            // 400
// Pairs i <= j of 20 codes.
inline constexpr int records_packing_half = n_residue_types * (n_residue_types + 1) / 2;  // 210

}  // namespace cg
