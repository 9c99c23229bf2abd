// The parameter files: the table extents their records walk and the record
// count of each (the names and layouts are table_files, energy_tables.hpp).
#pragma once
#include "core/residue.hpp"
#include "params/energy_tables.hpp"

namespace cg {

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
