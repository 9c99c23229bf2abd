/*
 * Draws the zplot figure and runs the command. native_z_svg sets the length axis from the points
 * and samples the quality model's native_mean and native_sd along it. It uses those samples to fix
 * the energy axis and draw the bands and the dashed mean, then places each point with its Z and a
 * legend. cgtool_zplot loads the tables and the quality model, scores each file, prints one line
 * per structure and writes the SVG. Elements are emitted in paint order: grid, bands, mean, axes,
 * points, legend.
 */
#include "toolkit/native_z_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/errors.hpp"
#include "driver/score_run.hpp"
#include "toolkit/svg_writer.hpp"

namespace cg {
namespace {

// Layout in pixels, type sizes as in the profile plot.
constexpr double page_width = 900.0;
constexpr double page_height = 620.0;
// The plot spans x 112 to 872 and y 70 to 470; the 150 pixels below it hold the axis title and the
// legend.
constexpr double plot_left = 112.0, plot_right = page_width - 28.0;
constexpr double plot_top = 70.0, plot_bottom = page_height - 150.0;
constexpr double title_font = 19.0, label_font = 15.0, tick_font = 14.0;
// 120 segments give 121 samples along each band edge.
constexpr int curve_steps = 120;  // segments of each band edge
constexpr const char* band2_colour = "#DCE9F5";
constexpr const char* band1_colour = "#A9C8E6";
constexpr const char* mean_colour = "#1F4E79";
constexpr const char* axis_colour = "#333333";
constexpr const char* grid_colour = "#E4E4E4";
// Points take these colours by index modulo six, so the seventh point reuses the first colour.
constexpr const char* point_colours[] = {"#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000"};


// Values smaller than 5e-13 in size print as zero, so a negative zero, or a grid value left
// slightly off zero by the repeated y += y_step below, never prints as -0.
std::string fixed(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::abs(v) < 5e-13 ? 0.0 : v);
  return buf;
}

}  // namespace

std::string native_z_svg(const QualityModel& model, const std::vector<ZPoint>& points, const std::string& title) {
  int longest = 300;
  // Each point widens the axis to 1.15 times its length, rounded up: 400 residues give 460. With
  // no points, or only short ones, the length stays 300.
  for (const ZPoint& p : points) longest = std::max(longest, static_cast<int>(std::ceil(p.residues * 1.15)));
  const double x_step = nice_step(longest, 8);
  const double x_hi = std::ceil(longest / x_step) * x_step;
  const int first_n = 20;  // the curve starts at a small protein
  // The energy range: the two-SD band over the lengths shown and every point.
  double y_lo = 0.0, y_hi = 0.0;
  bool first = true;
  const auto include = [&](double v) {
    y_lo = first ? v : std::min(y_lo, v);
    y_hi = first ? v : std::max(y_hi, v);
    first = false;
  };
  for (int k = 0; k <= curve_steps; ++k) {
    // Lengths are sampled as whole residues from first_n to x_hi, matching the band edges drawn
    // below.
    const int n = first_n + static_cast<int>(std::lround((x_hi - first_n) * k / curve_steps));
    include(native_mean(model, n) - 2 * native_sd(model, n));
    include(native_mean(model, n) + 2 * native_sd(model, n));
  }
  for (const ZPoint& p : points) include(p.total);
  const double y_step = nice_step(y_hi - y_lo, 7);
  // Both ends snap outward to multiples of y_step, and the guard keeps the range positive so y_of
  // never divides by zero.
  y_lo = std::floor(y_lo / y_step) * y_step;
  y_hi = std::ceil(y_hi / y_step) * y_step;
  if (y_hi <= y_lo) y_hi = y_lo + y_step;
  const auto x_of = [&](double n) { return plot_left + n / x_hi * (plot_right - plot_left); };
  // Higher energy is drawn higher, so the lowest totals sit near the x axis.
  const auto y_of = [&](double e) { return plot_bottom - (e - y_lo) / (y_hi - y_lo) * (plot_bottom - plot_top); };

  SvgWriter svg(page_width, page_height);
  const std::string heading = title.empty() ? "Total energy against natives of the same length" : title;
  svg.title(heading);
  svg.text(plot_left, 32, heading, title_font, SvgAnchor::start, "#111", 0.0, true);
  // Grid and ticks.
  for (double y = y_lo; y <= y_hi + y_step * 1e-9; y += y_step) {
    svg.line(plot_left, y_of(y), plot_right, y_of(y), {.stroke = grid_colour});
    svg.text(plot_left - 8, y_of(y) + 5, fixed(y, y_step >= 1 ? 0 : 1), tick_font, SvgAnchor::end);
  }
  for (double x = 0; x <= x_hi + x_step * 1e-9; x += x_step) {
    svg.line(x_of(x), plot_bottom, x_of(x), plot_bottom + 5, {.stroke = axis_colour});
    svg.text(x_of(x), plot_bottom + 21, fixed(x, 0), tick_font, SvgAnchor::middle);
  }
  // Bands: two SDs, then one, then the mean.
  for (const auto& [width, colour] : {std::pair{2.0, band2_colour}, std::pair{1.0, band1_colour}}) {
    // Each band is one polygon: the upper edge runs left to right, then the lower edge right to
    // left, 242 vertices in all.
    std::vector<std::pair<double, double>> edge;
    for (int k = 0; k <= curve_steps; ++k) {
      const double n = first_n + (x_hi - first_n) * k / curve_steps;
      const int len = static_cast<int>(std::lround(n));
      edge.emplace_back(x_of(n), y_of(native_mean(model, len) + width * native_sd(model, len)));
    }
    for (int k = curve_steps; k >= 0; --k) {
      const double n = first_n + (x_hi - first_n) * k / curve_steps;
      const int len = static_cast<int>(std::lround(n));
      edge.emplace_back(x_of(n), y_of(native_mean(model, len) - width * native_sd(model, len)));
    }
    svg.polygon(edge, {.fill = colour});
  }
  // The mean is a straight segment from its value at first_n to its value at x_hi, with no samples
  // in between.
  svg.line(x_of(first_n), y_of(native_mean(model, first_n)), x_of(x_hi),
           y_of(native_mean(model, static_cast<int>(x_hi))), {.stroke = mean_colour, .stroke_width = 2, .dash = "6 4"});
  svg.line(plot_left, plot_top, plot_left, plot_bottom, {.stroke = axis_colour, .stroke_width = 1.5});
  svg.line(plot_left, plot_bottom, plot_right, plot_bottom, {.stroke = axis_colour, .stroke_width = 1.5});
  svg.text((plot_left + plot_right) / 2, plot_bottom + 47, "Length (residues)", label_font, SvgAnchor::middle);
  svg.text(40, (plot_top + plot_bottom) / 2, "Total energy (lower is better)", label_font, SvgAnchor::middle, "#222",
           -90.0);
  // The points, each labelled with its Z.
  for (std::size_t k = 0; k < points.size(); ++k) {
    const ZPoint& p = points[k];
    const char* colour = point_colours[k % std::size(point_colours)];
    const std::string z = "Z = " + fixed(p.z, 2);
    // The circle's last argument holds the full description, which the legend refers to for points
    // past the third.
    svg.circle(x_of(p.residues), y_of(p.total), 7, {.stroke = "#FFFFFF", .stroke_width = 1.5, .fill = colour},
               p.label + ": " + std::to_string(p.residues) + " residues, total " + fixed(p.total, 1) + ", " + z);
    svg.text(x_of(p.residues) + 11, y_of(p.total) - 9, z, tick_font, SvgAnchor::start, colour, 0.0, true);
  }
  // Legend under the axis: the band, then each point's full label.
  double y = plot_bottom + 78;
  svg.rect(plot_left, y - 12, 26, 14, {.fill = band1_colour});
  svg.text(plot_left + 33, y, "natives: mean (dashed), 1 SD", tick_font);
  svg.rect(plot_left + 280, y - 12, 26, 14, {.fill = band2_colour});
  svg.text(plot_left + 313, y, "2 SD", tick_font);
  // Only the first three points get a legend line; the rest are counted.
  for (std::size_t k = 0; k < points.size() && k < 3; ++k) {
    y += 20;
    const char* colour = point_colours[k % std::size(point_colours)];
    svg.circle(plot_left + 13, y - 5, 6, {.fill = colour});
    svg.text(plot_left + 33, y,
             points[k].label + " (" + std::to_string(points[k].residues) + " residues, native_z " +
                 fixed(points[k].z, 2) + ")",
             tick_font);
  }
  if (points.size() > 3) svg.text(plot_left + 33, y + 20, "... and " + std::to_string(points.size() - 3) + " more (hover over a point)", tick_font);
  return svg.str();
}

void cgtool_zplot(const ZPlotRequest& request, std::ostream& out, std::ostream& err) {
  std::optional<EnergyTables> tables;
  std::optional<QualityModel> model;
  try {
    tables.emplace(load_tables(request.tables));
    // A failure to load either the tables or the quality model becomes TablesError.
    model = load_quality_model_beside(request.tables, true);
  } catch (const InputError& e) {
    throw TablesError(e.what());
  }
  const Weights weights;
  ScoringScratch scratch;
  std::vector<ZPoint> points;
  for (std::size_t f = 0; f < request.files.size(); ++f) {
    const std::string& file = request.files[f];
    const std::vector<ResultRow> rows =
        score_file_rows(file, {.tables = *tables, .weights = weights, .quality = &*model}, ReadChoice{}, scratch, err);
    const ResultRow& row = rows.at(0);
    if (row.status != RowStatus::ok)
      throw InputError(row.status == RowStatus::failed ? row.reason : file + ": not scored: " + row.reason);
    ZPoint p;
    p.label = f < request.labels.size() ? request.labels[f] : std::filesystem::path(file).filename().string();
    p.residues = row.residues;
    p.total = row.total;
    p.z = row.native_z;
    out << p.label << '\t' << p.residues << '\t' << p.total << '\t' << p.z << '\t' << row.quality << '\n';
    points.push_back(std::move(p));
  }
  const std::string text = native_z_svg(*model, points, request.title);
  // The SVG is written only after every file is scored and the text is built; trunc replaces
  // earlier content, and the flush check reports a failed write.
  std::ofstream svg(request.svg_out, std::ios::binary | std::ios::trunc);
  if (!svg) throw InputError(request.svg_out + ": cannot be created");
  svg << text;
  if (!svg.flush()) throw InputError(request.svg_out + ": could not be written");
}

}  // namespace cg
