// native_z_plot: where a model's total energy lies among native structures
// of its length (cgtool zplot), as an SVG figure styled like the profile
// plot: the natives' mean total energy against length with bands of one
// and two standard deviations (the quality model's native curve), each
// model a point labelled with its native_z.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "driver/table_location.hpp"
#include "energy/quality.hpp"

namespace cg {

// One structure of the plot.
struct ZPoint {
  std::string label;
  int residues = 0;
  double total = 0.0;
  double z = 0.0;
};

// The SVG document: x the length (0 to past the longest point, at least
// 300), y the total energy, the band of the natives, the points.
std::string native_z_svg(const QualityModel& model, const std::vector<ZPoint>& points, const std::string& title);

struct ZPlotRequest {
  std::vector<std::string> files;   // structures, each a point
  std::vector<std::string> labels;  // by file; missing ones are the file names
  std::string svg_out;
  std::string title;     // empty: "Total energy against natives of the same length"
  DataDirChoice tables;  // the parameter directory, which must hold quality_model.tsv
};

// Scores the first model of every file (chains joined), writes the plot to
// request.svg_out and one line per structure to `out` (label, residues,
// total, native_z, quality). Throws InputError naming the file when a file
// cannot be read or scored or the plot cannot be written; TablesError when
// the tables or the quality model cannot be loaded.
void cgtool_zplot(const ZPlotRequest& request, std::ostream& out, std::ostream& err);

}  // namespace cg
