#include "params/param_writer.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "core/fixed_columns.hpp"

namespace cg {

namespace {

ParamFileContent file_content(std::string_view name, const RecordFormat& format, int records,
                              int placement_ints = 0, int order_group = 0) {
  ParamFileContent file{name, format, placement_ints, order_group, {}};
  file.records.reserve(static_cast<std::size_t>(records));
  return file;
}

void add_backbone(std::vector<ParamFileContent>& files, std::string_view name, const Table<2>& xn,
                  const Table<2>& xo, const Table<2>& xh, const Table<2>& xc) {
  ParamFileContent file = file_content(name, format_i6_12f8_3, records_backbone);
  for (int r = 1; r <= records_backbone; ++r) {
    ParamRecord rec;
    rec.ints[0] = r;
    for (int c = 1; c <= 3; ++c) {
      rec.reals[c - 1] = xn(c, r);
      rec.reals[c + 2] = xo(c, r);
      rec.reals[c + 5] = xh(c, r);
      rec.reals[c + 8] = xc(c, r);
    }
    file.records.push_back(rec);
  }
  files.push_back(std::move(file));
}

// A record placed by (a, b) carrying the cells (a, b) of the given tables.
template <std::size_t N>
ParamRecord placed_record(int a, int b, const std::array<const Table<2>*, N>& tables) {
  ParamRecord rec;
  rec.ints[0] = a;
  rec.ints[1] = b;
  for (std::size_t n = 0; n < N; ++n) rec.reals[n] = (*tables[n])(a, b);
  return rec;
}

// Files placed by the record: every cell of 20 x 20 tables (or of e_hbond_ca).
template <std::size_t N>
void add_placed(std::vector<ParamFileContent>& files, std::string_view name, const RecordFormat& format,
                int order_group, const std::array<const Table<2>*, N>& tables) {
  const Table<2>& first = *tables[0];
  ParamFileContent file = file_content(name, format, first.dims[0] * first.dims[1], 2, order_group);
  for (int a = 1; a <= first.dims[0]; ++a)
    for (int b = 1; b <= first.dims[1]; ++b) file.records.push_back(placed_record(a, b, tables));
  files.push_back(std::move(file));
}

// A lock-step pair: the distance file and the energy file list the same
// cells in the same order; `half` keeps only cells with a <= b.
void add_packing_pair(std::vector<ParamFileContent>& files, std::string_view distance_name,
                      std::string_view energy_name, int order_group, bool half, const Table<2>& rc,
                      const Table<2>& inter) {
  const int records = half ? records_packing_half : records_packing_full;
  ParamFileContent distance = file_content(distance_name, format_2i8_f10_3, records, 0, order_group);
  ParamFileContent energy = file_content(energy_name, format_2i8_f10_3, records, 2, order_group);
  for (int a = 1; a <= n_residue_types; ++a)
    for (int b = half ? a : 1; b <= n_residue_types; ++b) {
      distance.records.push_back(placed_record<1>(a, b, {&rc}));
      energy.records.push_back(placed_record<1>(a, b, {&inter}));
    }
  files.push_back(std::move(distance));
  files.push_back(std::move(energy));
}

}  // namespace

std::vector<ParamFileContent> parameter_file_contents(const EnergyTables& t) {
  std::vector<ParamFileContent> files;
  files.reserve(n_parameter_files);

  add_backbone(files, file_backbone_trans, t.frame_n, t.frame_o, t.frame_h, t.frame_c);
  add_backbone(files, file_backbone_cis, t.frame_n_cis, t.frame_o_cis, t.frame_h_cis, t.frame_c_cis);
  add_placed<1>(files, file_hbond_ca, format_2i5_f10_3, 1, {&t.hbond});
  {
    ParamFileContent file = file_content(file_sas, format_2i5_f10_5, records_sas);
    for (int type = 1; type <= n_residue_types; ++type)
      for (int k = 1; k <= sas_exposure_bins; ++k) {
        ParamRecord rec;
        rec.ints = {type, k};
        rec.reals[0] = t.sas(type, k);
        file.records.push_back(rec);
      }
    files.push_back(std::move(file));
  }
  {
    ParamFileContent file = file_content(file_sas_para, format_i4_3f10_3, records_sas_para);
    for (int type = 1; type <= n_residue_types; ++type) {
      ParamRecord rec;
      rec.ints[0] = type;
      rec.reals[0] = t.residue_radius(type);
      rec.reals[1] = t.side_chain_area(type);
      rec.reals[2] = t.side_chain_offset(type);
      file.records.push_back(rec);
    }
    files.push_back(std::move(file));
  }
  {
    ParamFileContent file = file_content(file_pairwise, format_3i4_f10_5, records_pairwise);
    for (int o = 1; o <= oriented_types; ++o)
      for (int type = 1; type <= n_residue_types; ++type)
        for (int k = 1; k <= pairwise_distance_bins; ++k) {
          ParamRecord rec;
          rec.ints = {o, type, k};
          rec.reals[0] = t.pairwise(o, type, k);
          file.records.push_back(rec);
        }
    files.push_back(std::move(file));
  }
  {
    ParamFileContent file = file_content(file_short_range, format_4i3_3f10_5, records_short_range);
    for (int type = 1; type <= n_residue_types; ++type)
      for (int p = 1; p <= sr_dihedral_bins; ++p)
        for (int a = 1; a <= sr_angle_bins; ++a)
          for (int q = 1; q <= sr_dihedral_bins; ++q) {
            ParamRecord rec;
            rec.ints = {type, p, a, q};
            rec.reals[0] = t.short_range_helix(type, p, a, q);
            rec.reals[1] = t.short_range_strand(type, p, a, q);
            rec.reals[2] = t.short_range_loop(type, p, a, q);
            file.records.push_back(rec);
          }
    files.push_back(std::move(file));
  }
  {
    // The first real is not read back; it is written as 0.
    ParamFileContent file = file_content(file_3body, format_3i4_2f10_5, records_3body);
    for (int i = 1; i <= n_residue_types; ++i)
      for (int j = i; j <= n_residue_types; ++j)
        for (int k = j; k <= n_residue_types; ++k) {
          ParamRecord rec;
          rec.ints = {i, j, k};
          rec.reals[1] = t.three_body(i, j, k);
          file.records.push_back(rec);
        }
    files.push_back(std::move(file));
  }
  {
    ParamFileContent file = file_content(file_tri, format_3i5_f12_6, records_tri);
    for (int s = 1; s <= contact_states; ++s)
      for (int a = 1; a <= triplet_indices; ++a)
        for (int b = 1; b <= triplet_indices; ++b) {
          ParamRecord rec;
          rec.ints = {a, b, s};  // the cell's indices, in the table's order
          rec.reals[0] = t.triplet(a, b, s);
          file.records.push_back(rec);
        }
    files.push_back(std::move(file));
  }
  add_placed<2>(files, file_packing_h_self, format_2i8_2f10_3, 2, {&t.helix_i3, &t.helix_i4});
  add_placed<1>(files, file_packing_s_self, format_2i8_f10_3, 3, {&t.strand_i2});
  add_placed<7>(
      files, file_packing_s_pair, format_2i8_7f10_3, 4,
      {&t.antiparallel_bonded, &t.antiparallel_facing, &t.antiparallel_bonded_step,
       &t.antiparallel_facing_step, &t.parallel, &t.parallel_step_forward, &t.parallel_step_backward});
  add_packing_pair(files, file_dis_packing_hh, file_e_packing_hh, 5, true, t.helix_helix_cutoff,
                   t.helix_helix);
  add_packing_pair(files, file_dis_packing_hs, file_e_packing_hs, 6, false, t.helix_strand_cutoff,
                   t.helix_strand);
  add_packing_pair(files, file_dis_packing_ss, file_e_packing_ss, 7, true, t.strand_strand_cutoff,
                   t.strand_strand);
  return files;
}

std::string format_param_record(const RecordFormat& format, const ParamRecord& record) {
  std::string line;
  line.reserve(static_cast<std::size_t>(format.line_width()));
  for (int n = 0; n < format.ints; ++n) {
    const std::string field = format_int(record.ints[n], format.int_width);
    if (field.find('*') != std::string::npos)
      throw std::runtime_error("integer " + std::to_string(record.ints[n]) + " does not fit " +
                               std::to_string(format.int_width) + " columns");
    line += field;
  }
  for (int n = 0; n < format.reals; ++n) {
    const double value = record.reals[n];
    const std::string field = format_fixed(value, format.real_width, format.decimals);
    if (!std::isfinite(value) || field.find('*') != std::string::npos)
      throw std::runtime_error("value " + std::to_string(value) + " (real " + std::to_string(n + 1) +
                               ") does not fit " + std::to_string(format.real_width) + " columns with " +
                               std::to_string(format.decimals) + " decimals");
    line += field;
  }
  return line;
}

void write_parameter_dir(const EnergyTables& tables, const std::string& dir) {
  namespace fs = std::filesystem;
  // Every file is formatted before any is written, so that a value that does
  // not fit leaves the directory as it was.
  std::vector<std::pair<std::string, std::string>> texts;  // path, contents
  for (const ParamFileContent& file : parameter_file_contents(tables)) {
    std::string path = (fs::path(dir) / file.name).string();
    std::string text;
    text.reserve(file.records.size() * static_cast<std::size_t>(file.format.line_width() + 1));
    for (std::size_t r = 0; r < file.records.size(); ++r) {
      try {
        text += format_param_record(file.format, file.records[r]);
      } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": record " + std::to_string(r + 1) + ": " + e.what());
      }
      text += '\n';
    }
    texts.emplace_back(std::move(path), std::move(text));
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error(dir + ": cannot create directory (" + ec.message() + ")");
  for (const auto& [path, text] : texts) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw std::runtime_error(path + ": cannot write parameter file");
  }
}

}  // namespace cg
