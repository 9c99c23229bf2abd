#include "toolkit/energy_profile.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "core/errors.hpp"
#include "driver/score_run.hpp"
#include "toolkit/svg_writer.hpp"

namespace cg {
namespace {

// Layout of the drawing, in pixels.
constexpr double page_width = 1100.0;
constexpr double margin_left = 160.0;  // room for the y tick labels, the axis title and the track labels
constexpr double margin_right = 30.0;
constexpr double title_height = 38.0;
constexpr double legend_row = 22.0;
constexpr double chain_band = 22.0;    // chain names between the legend and the plot
constexpr double plot_height = 320.0;
constexpr double axis_height = 52.0;   // x tick labels and the axis title
constexpr double ss_caption = 22.0;
constexpr double ss_row = 20.0;        // one secondary-structure track
constexpr double ss_bar = 10.0;        // height of a helix or strand bar
constexpr double ss_legend = 30.0;
constexpr double font = 13.0;
constexpr double small_font = 11.5;
// Most tick marks on an axis before they crowd their labels.
constexpr int max_x_ticks = 16;
constexpr int max_y_ticks = 7;
constexpr std::size_t max_label_chars = 40;
constexpr double char_width = 7.5;  // a generous mean advance of a character at `font`
constexpr std::size_t max_track_label_chars = 20;

// Colour-blind safe line colours (one per structure, in turn).
constexpr const char* line_colours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9", "#000000"};
constexpr const char* helix_colour = "#D9534F";
constexpr const char* strand_colour = "#E6B800";
constexpr const char* loop_colour = "#9A9A9A";
constexpr const char* grid_colour = "#E4E4E4";
constexpr const char* boundary_colour = "#555555";

// A step of 1, 2 or 5 times a power of ten that cuts `span` into at most
// `most` parts.
double nice_step(double span, int most) {
  if (!(span > 0.0)) return 1.0;
  const double raw = span / most;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  return 10.0 * power;
}

std::string tick_text(double v, double step) {
  std::ostringstream s;
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  s.setf(std::ios::fixed);
  s.precision(decimals);
  s << (std::abs(v) < step * 1e-6 ? 0.0 : v);
  return s.str();
}

// The label cut to `most` characters, the cut marked.
std::string shortened(const std::string& s, std::size_t most = max_label_chars) {
  return s.size() <= most ? s : s.substr(0, most - 3) + "...";
}

std::string residue_key(const ResidueRow& r) { return r.chain + '\t' + r.number; }

}  // namespace

std::vector<double> windowed_energy(const std::vector<ResidueRow>& residues, int window) {
  const int half = window / 2;
  const int n = static_cast<int>(residues.size());
  std::vector<double> out(residues.size(), 0.0);
  int chain_start = 0;
  while (chain_start < n) {
    int chain_end = chain_start;
    while (chain_end < n && residues[chain_end].chain == residues[chain_start].chain) ++chain_end;
    for (int i = chain_start; i < chain_end; ++i) {
      const int lo = std::max(chain_start, i - half), hi = std::min(chain_end - 1, i + half);
      double sum = 0.0;
      for (int k = lo; k <= hi; ++k) sum += residues[k].weighted_total;
      out[i] = sum / (hi - lo + 1);
    }
    chain_start = chain_end;
  }
  return out;
}

std::vector<int> profile_positions(const ProfileTrack& first, const ProfileTrack& track) {
  std::map<std::string, int> at;
  for (std::size_t i = 0; i < first.residues.size(); ++i) at.emplace(residue_key(first.residues[i]), static_cast<int>(i));
  std::vector<int> pos(track.residues.size(), -1);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < track.residues.size(); ++i) {
    const auto it = at.find(residue_key(track.residues[i]));
    if (it != at.end()) {
      pos[i] = it->second;
      ++matched;
    }
  }
  if (2 * matched < track.residues.size())
    for (std::size_t i = 0; i < pos.size(); ++i)
      pos[i] = i < first.residues.size() ? static_cast<int>(i) : -1;
  return pos;
}

std::string profile_svg(const std::vector<ProfileTrack>& tracks, int window, const std::string& title) {
  const ProfileTrack& first = tracks.at(0);
  const int n = static_cast<int>(first.residues.size());
  std::vector<std::vector<double>> smooth;
  std::vector<std::vector<int>> positions;
  double lo = 0.0, hi = 0.0;
  for (const ProfileTrack& t : tracks) {
    smooth.push_back(windowed_energy(t.residues, window));
    positions.push_back(profile_positions(first, t));
    for (std::size_t i = 0; i < smooth.back().size(); ++i) {
      if (positions.back()[i] < 0) continue;
      lo = std::min(lo, smooth.back()[i]);
      hi = std::max(hi, smooth.back()[i]);
    }
  }
  const double y_step = nice_step(hi - lo, max_y_ticks - 1);
  lo = std::floor(lo / y_step) * y_step;
  hi = std::ceil(hi / y_step) * y_step;
  if (hi - lo < y_step) hi = lo + y_step;

  const double legend_height = legend_row * static_cast<double>((tracks.size() + 2) / 3);  // rows of three
  const double plot_top = title_height + legend_height + chain_band;
  const double plot_bottom = plot_top + plot_height;
  const double ss_top = plot_bottom + axis_height + ss_caption;
  const double height = ss_top + ss_row * static_cast<double>(tracks.size()) + ss_legend;
  const double plot_left = margin_left, plot_right = page_width - margin_right;
  const double plot_width = plot_right - plot_left;
  // Residue k sits in the middle of the k-th of n equal slots.
  const double slot = plot_width / std::max(n, 1);
  const auto x_of = [&](double k) { return plot_left + (k + 0.5) * slot; };
  const auto y_of = [&](double e) { return plot_bottom - (e - lo) / (hi - lo) * plot_height; };

  SvgWriter svg(page_width, height);
  const std::string heading =
      title.empty() ? "Per-residue energy along the sequence (window of " + std::to_string(window) + " residues)"
                    : title;
  svg.title(heading);
  svg.text(page_width / 2, 24, heading, 16, SvgAnchor::middle, "#111", 0.0, true);

  // Legend over the plot: a short line in the structure's colour and its
  // label, up to three to a row, each label cut to its column.
  const std::size_t columns = std::min<std::size_t>(tracks.size(), 3);
  const double legend_width = (page_width - margin_left - margin_right) / static_cast<double>(columns);
  const auto legend_chars = static_cast<std::size_t>((legend_width - 48) / char_width);
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const double x = margin_left + legend_width * static_cast<double>(t % columns);
    const double y = title_height + legend_row * static_cast<double>(t / columns) + 12;
    svg.line(x, y - 4, x + 28, y - 4, {.stroke = line_colours[t % std::size(line_colours)], .stroke_width = 3});
    svg.text(x + 36, y, shortened(tracks[t].label, legend_chars), font);
  }

  // Grid and y axis.
  for (double v = lo; v <= hi + y_step * 1e-6; v += y_step) {
    const double y = y_of(v);
    svg.line(plot_left, y, plot_right, y, {.stroke = grid_colour});
    svg.line(plot_left - 5, y, plot_left, y, {.stroke = "#333"});
    svg.text(plot_left - 8, y + 4, tick_text(v, y_step), small_font, SvgAnchor::end);
  }
  svg.text(plot_left - 58, (plot_top + plot_bottom) / 2, "weighted energy per residue, window mean", font,
           SvgAnchor::middle, "#222", -90.0);

  // Chain boundaries of the reference, with the chain names above the plot.
  int chain_start = 0;
  for (int i = 1; i <= n; ++i) {
    if (i < n && first.residues[i].chain == first.residues[chain_start].chain) continue;
    const double x0 = x_of(chain_start) - slot / 2, x1 = x_of(i - 1) + slot / 2;
    if (chain_start > 0)
      svg.line(x0, plot_top, x0, ss_top + ss_row * static_cast<double>(tracks.size()),
               {.stroke = boundary_colour, .stroke_width = 1.5, .dash = "6 4"});
    const std::string& chain = first.residues[chain_start].chain;
    svg.text((x0 + x1) / 2, plot_top - 6, "chain " + (chain.empty() ? std::string("(blank)") : chain), small_font,
             SvgAnchor::middle, boundary_colour);
    chain_start = i;
  }

  // x axis: ticks at the reference's residues whose author number is a
  // round multiple (each chain numbers its own residues), so that a label
  // reads as the residue a person looks up in the file.
  svg.line(plot_left, plot_bottom, plot_right, plot_bottom, {.stroke = "#333"});
  svg.line(plot_left, plot_top, plot_left, plot_bottom, {.stroke = "#333"});
  const int x_step = std::max(1, static_cast<int>(nice_step(n, max_x_ticks)));
  double last_label_end = -1e9;
  for (int k = 0; k < n; ++k) {
    const std::string& number = first.residues[k].number;
    int value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || value % x_step != 0) continue;
    const double x = x_of(k);
    // A label too close to the last one (a chain starting at a round number) is left out.
    const double half_width = 4.0 * static_cast<double>(number.size());
    if (x - half_width < last_label_end + 6) continue;
    svg.line(x, plot_bottom, x, plot_bottom + 5, {.stroke = "#333"});
    svg.text(x, plot_bottom + 18, number, small_font, SvgAnchor::middle);
    last_label_end = x + half_width;
  }
  svg.text((plot_left + plot_right) / 2, plot_bottom + 40,
           "residue (author numbering of " + shortened(first.label) + ")", font, SvgAnchor::middle);

  // The zero line, then each structure's profile, broken where residues are
  // missing or a chain ends.
  svg.line(plot_left, y_of(0.0), plot_right, y_of(0.0), {.stroke = "#000", .stroke_width = 1.2, .dash = "5 3"});
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const SvgStyle style{.stroke = line_colours[t % std::size(line_colours)], .stroke_width = 2.0};
    std::vector<std::pair<double, double>> run;
    int last = -2;
    std::string last_chain;
    for (std::size_t i = 0; i < smooth[t].size(); ++i) {
      const int p = positions[t][i];
      if (p < 0) continue;
      if (p != last + 1 || tracks[t].residues[i].chain != last_chain) {
        svg.polyline(run, style);
        run.clear();
      }
      run.emplace_back(x_of(p), y_of(smooth[t][i]));
      last = p;
      last_chain = tracks[t].residues[i].chain;
    }
    svg.polyline(run, style);
  }

  // Secondary-structure tracks: a bar per helix or strand run, a thin line
  // for loops, one row per structure, labelled.
  svg.text(plot_left, ss_top - 8, "secondary structure (C-alpha assignment)", font);
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const double mid = ss_top + ss_row * static_cast<double>(t) + ss_row / 2;
    svg.text(plot_left - 8, mid + 4, shortened(tracks[t].label, max_track_label_chars), small_font, SvgAnchor::end,
             line_colours[t % std::size(line_colours)]);
    const auto& rows = tracks[t].residues;
    std::size_t i = 0;
    while (i < rows.size()) {
      std::size_t j = i;
      while (j + 1 < rows.size() && rows[j + 1].ss == rows[i].ss && positions[t][j + 1] == positions[t][j] + 1 &&
             positions[t][j] >= 0)
        ++j;
      if (positions[t][i] >= 0 && positions[t][j] >= 0) {
        const double x0 = x_of(positions[t][i]) - slot / 2, x1 = x_of(positions[t][j]) + slot / 2;
        if (rows[i].ss == 'H')
          svg.rect(x0, mid - ss_bar / 2, x1 - x0, ss_bar, {.fill = helix_colour});
        else if (rows[i].ss == 'S')
          svg.rect(x0, mid - ss_bar / 2, x1 - x0, ss_bar, {.fill = strand_colour});
        else
          svg.line(x0, mid, x1, mid, {.stroke = loop_colour, .stroke_width = 2});
      }
      i = j + 1;
    }
  }
  const double key_y = ss_top + ss_row * static_cast<double>(tracks.size()) + 18;
  svg.rect(plot_left, key_y - 9, 24, ss_bar, {.fill = helix_colour});
  svg.text(plot_left + 30, key_y, "helix (H)", small_font);
  svg.rect(plot_left + 110, key_y - 9, 24, ss_bar, {.fill = strand_colour});
  svg.text(plot_left + 140, key_y, "strand (S)", small_font);
  svg.line(plot_left + 225, key_y - 4, plot_left + 249, key_y - 4, {.stroke = loop_colour, .stroke_width = 2});
  svg.text(plot_left + 255, key_y, "loop (L)", small_font);
  svg.text(plot_right, key_y, "lower is more favourable", small_font, SvgAnchor::end, "#555");
  return svg.str();
}

void cgtool_profile(const ProfileRequest& request, std::ostream& out, std::ostream& err) {
  RunOptions options;
  options.format = OutputFormat::tsv;
  std::optional<EnergyTables> tables_read;
  try {
    tables_read.emplace(load_tables(request.tables));
  } catch (const InputError& e) {
    throw TablesError(e.what());
  }
  const EnergyTables& tables = *tables_read;
  const Weights weights;
  ScoringScratch scratch;
  std::vector<ProfileTrack> tracks;
  for (std::size_t f = 0; f < request.files.size(); ++f) {
    const std::string& file = request.files[f];
    ProfileTrack track;
    track.label = f < request.labels.size() ? request.labels[f] : std::filesystem::path(file).filename().string();
    const std::vector<ResultRow> rows = score_file_rows(file, tables, weights, options, scratch, err, &track.residues);
    const ResultRow& row = rows.at(0);
    if (row.status != RowStatus::ok)
      throw InputError(row.status == RowStatus::failed ? row.reason : file + ": not scored: " + row.reason);
    out << track.label << '\t' << row.residues << '\t' << row.total << '\n';
    tracks.push_back(std::move(track));
  }
  const std::string text = profile_svg(tracks, request.window, request.title);
  std::ofstream svg(request.svg_out, std::ios::binary | std::ios::trunc);
  if (!svg) throw InputError(request.svg_out + ": cannot be created");
  svg << text;
  if (!svg.flush()) throw InputError(request.svg_out + ": could not be written");
}

}  // namespace cg
