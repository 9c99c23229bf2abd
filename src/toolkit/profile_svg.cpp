// The profile figure: energy tracks along the sequence, their difference to
// the reference, the secondary structure and the likely-wrong bands, as SVG.
#include "toolkit/energy_profile.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <utility>

#include "toolkit/svg_writer.hpp"

namespace cg {
namespace {

// Layout of the figure, in pixels. Type sizes are for a figure printed at
// full column or page width: nothing under 14 px.
constexpr double page_width = 1100.0;
constexpr double margin_left = 112.0;  // the y tick labels and the two-line axis titles
constexpr double margin_right = 28.0;
constexpr double title_height = 46.0;
constexpr double legend_line = 22.0;   // one line of legend text
constexpr double legend_gap = 8.0;     // below the legend
constexpr double chain_band = 24.0;    // chain names between the legend and the plot
constexpr double energy_height = 300.0;
constexpr double panel_gap = 22.0;     // between the energy and the difference panel
constexpr double difference_height = 160.0;
constexpr double axis_height = 58.0;   // x tick labels and the axis title
constexpr double ss_caption = 30.0;
constexpr double ss_label = 20.0;      // a track's label above its bar
constexpr double ss_bar_row = 16.0;    // the bar row of one track
constexpr double ss_bar = 11.0;        // height of a helix or strand bar
// Residues whose local_quality lies below this (a predicted C-alpha
// deviation above 3 A) are banded as likely wrong.
constexpr double likely_wrong_below = 0.5;
constexpr const char* wrong_colour = "#CDB4EA";  // light violet, apart from the helix red and strand yellow
constexpr double ss_legend = 36.0;
constexpr double title_font = 19.0;
constexpr double label_font = 15.0;    // axis titles, legend, captions
constexpr double tick_font = 14.0;
// A generous mean advance of a character of DejaVu Sans, as a share of
// the font size: text measured with it does not run into its neighbour.
constexpr double char_advance = 0.62;
// Most tick marks on an axis before they crowd their labels.
constexpr int max_x_ticks = 16;
constexpr int max_y_ticks = 7;

// The reference is drawn last, thick and black; the models under it in
// colour-blind safe colours (Okabe and Ito), a little translucent, so that
// where they run along the reference it stays visible.
constexpr const char* reference_colour = "#000000";
constexpr double reference_width = 3.2;
constexpr const char* model_colours[] = {"#D55E00", "#0072B2", "#009E73", "#CC79A7", "#E69F00", "#56B4E9"};
constexpr double model_width = 2.2;
constexpr double model_opacity = 0.85;
constexpr double worse_opacity = 0.16;  // the shading of a stretch where a model is worse
constexpr const char* helix_colour = "#C0392B";
constexpr const char* strand_colour = "#E6B800";
constexpr const char* loop_colour = "#9A9A9A";
constexpr const char* grid_colour = "#E4E4E4";
constexpr const char* axis_colour = "#333333";
constexpr const char* boundary_colour = "#555555";

const char* track_colour(std::size_t t) {
  return t == 0 ? reference_colour : model_colours[(t - 1) % std::size(model_colours)];
}

SvgStyle track_style(std::size_t t) {
  if (t == 0) return {.stroke = reference_colour, .stroke_width = reference_width};
  return {.stroke = track_colour(t), .stroke_width = model_width, .opacity = model_opacity};
}

double text_width(std::string_view s, double size) {
  return char_advance * size * static_cast<double>(s.size());
}

// `s` in lines no wider than `width` at `size`, broken at blanks (a word
// longer than a line is broken inside).
std::vector<std::string> wrapped(const std::string& s, double width, double size) {
  const auto most = std::max<std::size_t>(8, static_cast<std::size_t>(width / (char_advance * size)));
  std::vector<std::string> lines;
  std::string line;
  std::istringstream words(s);
  for (std::string word; words >> word;) {
    while (word.size() > most) {
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      lines.push_back(word.substr(0, most));
      word.erase(0, most);
    }
    if (!line.empty() && line.size() + 1 + word.size() > most) lines.push_back(std::exchange(line, {}));
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}


std::string tick_text(double v, double step) {
  std::ostringstream s;
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
  s.setf(std::ios::fixed);
  s.precision(decimals);
  s << (std::abs(v) < step * 1e-6 ? 0.0 : v);
  return s.str();
}

std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}


// A vertical scale: values lo..hi (round multiples of step) onto a panel.
struct Scale {
  double lo = 0.0, hi = 1.0, step = 1.0;
  double top = 0.0, bottom = 1.0;
  double y(double v) const { return bottom - (v - lo) / (hi - lo) * (bottom - top); }
};

Scale scale_over(double lo, double hi, double top, double bottom) {
  Scale s;
  s.step = nice_step(hi - lo, max_y_ticks - 1);
  s.lo = std::floor(lo / s.step) * s.step;
  s.hi = std::ceil(hi / s.step) * s.step;
  if (s.hi - s.lo < s.step) s.hi = s.lo + s.step;
  s.top = top;
  s.bottom = bottom;
  return s;
}

// Grid lines and y tick labels of a panel, the axis title beside it in two
// lines read from below.
void draw_y_axis(SvgWriter& svg, const Scale& s, double left, double right, const std::string& title_1,
                 const std::string& title_2) {
  for (double v = s.lo; v <= s.hi + s.step * 1e-6; v += s.step) {
    const double y = s.y(v);
    svg.line(left, y, right, y, {.stroke = grid_colour});
    svg.line(left - 5, y, left, y, {.stroke = axis_colour});
    svg.text(left - 8, y + 5, tick_text(v, s.step), tick_font, SvgAnchor::end);
  }
  svg.line(left, s.top, left, s.bottom, {.stroke = axis_colour});
  const double mid = (s.top + s.bottom) / 2;
  svg.text(left - 74, mid, title_1, label_font, SvgAnchor::middle, "#222", -90.0);
  svg.text(left - 54, mid, title_2, label_font, SvgAnchor::middle, "#222", -90.0);
}

// One polyline per run of consecutive reference positions (a chain end or a
// residue with no value breaks it).
void draw_profile(SvgWriter& svg, const std::vector<double>& value, const std::vector<ResidueRow>& reference,
                  const std::function<double(int)>& x_of, const Scale& s, const SvgStyle& style) {
  std::vector<std::pair<double, double>> run;
  for (std::size_t p = 0; p < value.size(); ++p) {
    const bool breaks = p > 0 && reference[p].chain != reference[p - 1].chain;
    if (std::isnan(value[p]) || breaks) {
      svg.polyline(run, style);
      run.clear();
    }
    if (!std::isnan(value[p])) run.emplace_back(x_of(static_cast<int>(p)), s.y(value[p]));
  }
  svg.polyline(run, style);
}

// "23-47" or "A23-A47" when the reference has several chains; the dash an en dash.
std::string stretch_text(const std::vector<ResidueRow>& reference, const WorseStretch& w, bool chains) {
  const auto name = [&](int p) { return (chains ? reference[p].chain : std::string()) + reference[p].number; };
  return name(w.first) + "\u2013" + name(w.last);
}

}  // namespace

std::string profile_svg(const std::vector<ProfileTrack>& tracks, int window, const std::string& title,
                        double worse_by) {
  const ProfileTrack& first = tracks.at(0);
  const std::vector<ResidueRow>& ref = first.residues;
  const int n = static_cast<int>(ref.size());
  const bool models = tracks.size() > 1;

  // Each track's window means at the reference's positions; each model's
  // difference from the reference and its worse stretches.
  std::vector<std::vector<double>> profile;
  for (const ProfileTrack& t : tracks) profile.push_back(placed_profile(first, t, window));
  std::vector<std::vector<double>> difference(tracks.size());
  std::vector<std::vector<WorseStretch>> worse(tracks.size());
  for (std::size_t t = 1; t < tracks.size(); ++t) {
    difference[t] = profile_difference(first, tracks[t], window);
    worse[t] = worse_stretches(difference[t], ref, worse_by);
  }
  const auto range_of = [](const std::vector<std::vector<double>>& rows, double lo, double hi) {
    for (const auto& row : rows)
      for (const double v : row)
        if (!std::isnan(v)) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
    return std::pair{lo, hi};
  };

  // Chains of the reference, in order: [start, end) positions and name.
  struct Chain {
    int start, end;
    std::string name;
  };
  std::vector<Chain> chains;
  for (int i = 0; i < n; ++i)
    if (i == 0 || ref[i].chain != ref[i - 1].chain) chains.push_back({i, i + 1, ref[i].chain});
    else chains.back().end = i + 1;
  const bool several_chains = chains.size() > 1;

  // Legend entries, reference first: a line sample and the full label,
  // packed into rows; a label wider than a row is wrapped.
  const double plot_left = margin_left, plot_right = page_width - margin_right;
  const double plot_width = plot_right - plot_left;
  constexpr double sample = 40.0, sample_gap = 10.0, entry_gap = 30.0;
  struct Entry {
    std::vector<std::string> lines;
    double width;
    double x = 0.0, y = 0.0;  // top left
  };
  std::vector<Entry> entries;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    const std::string text = models ? (t == 0 ? "Reference: " : "Model: ") + tracks[t].label : tracks[t].label;
    Entry e{wrapped(text, plot_width - sample - sample_gap, label_font), 0.0};
    for (const std::string& l : e.lines) e.width = std::max(e.width, sample + sample_gap + text_width(l, label_font));
    entries.push_back(std::move(e));
  }
  double legend_bottom = title_height;
  {
    double x = plot_left, row_top = title_height, row_height = 0.0;
    for (Entry& e : entries) {
      if (x > plot_left && x + e.width > plot_right) {
        x = plot_left;
        row_top += row_height;
        row_height = 0.0;
      }
      e.x = x;
      e.y = row_top;
      x += e.width + entry_gap;
      row_height = std::max(row_height, legend_line * static_cast<double>(e.lines.size()));
    }
    legend_bottom = row_top + row_height + legend_gap;
  }

  const double energy_top = legend_bottom + chain_band;
  const double energy_bottom = energy_top + energy_height;
  const double difference_top = energy_bottom + panel_gap;
  const double difference_bottom = models ? difference_top + difference_height : energy_bottom;
  const double ss_top = difference_bottom + axis_height + ss_caption;
  const double ss_row = ss_label + ss_bar_row;
  std::vector<std::vector<std::string>> ss_labels;
  double ss_height = 0.0;
  for (const ProfileTrack& t : tracks) {
    ss_labels.push_back(wrapped(t.label, plot_width, tick_font));
    ss_height += ss_row + ss_label * static_cast<double>(ss_labels.back().size() - 1);
  }
  const double height = ss_top + ss_height + ss_legend;

  // Residue k sits in the middle of the k-th of n equal slots.
  const double slot = plot_width / std::max(n, 1);
  const std::function<double(int)> x_of = [&](int k) { return plot_left + (k + 0.5) * slot; };

  SvgWriter svg(page_width, height);
  const std::string heading = title.empty() ? "Energy along the sequence, residue by residue" : title;
  svg.title(heading);
  svg.text(page_width / 2, 28, heading, title_font, SvgAnchor::middle, "#111", 0.0, true);

  for (std::size_t t = 0; t < entries.size(); ++t) {
    const Entry& e = entries[t];
    const SvgStyle style = track_style(t);
    svg.line(e.x, e.y + 11, e.x + sample, e.y + 11, style);
    for (std::size_t l = 0; l < e.lines.size(); ++l)
      svg.text(e.x + sample + sample_gap, e.y + 16 + legend_line * static_cast<double>(l), e.lines[l], label_font);
  }

  // The energy panel: grid, axes, the zero line.
  const auto [energy_lo, energy_hi] = range_of(profile, 0.0, 0.0);
  const Scale energy = scale_over(energy_lo, energy_hi, energy_top, energy_bottom);
  draw_y_axis(svg, energy, plot_left, plot_right, "Energy per residue",
              "(window of " + std::to_string(window) + ", lower is better)");
  svg.line(plot_left, energy.y(0.0), plot_right, energy.y(0.0),
           {.stroke = "#000", .stroke_width = 1.2, .dash = "5 3"});

  // The difference panel: model minus reference, the threshold dashed.
  Scale diff;
  if (models) {
    const auto [lo, hi] = range_of(difference, -worse_by, worse_by);
    diff = scale_over(lo, hi, difference_top, difference_bottom);
    draw_y_axis(svg, diff, plot_left, plot_right, "Model minus", "reference");
    svg.line(plot_left, diff.y(0.0), plot_right, diff.y(0.0), {.stroke = "#000", .stroke_width = 1.2});
    svg.line(plot_left, diff.y(worse_by), plot_right, diff.y(worse_by),
             {.stroke = "#B03A2E", .stroke_width = 1.2, .dash = "6 4"});
    // Its value at the left end, on a light ground so that a line under it stays readable.
    const std::string threshold = "worse by " + number_text(worse_by);
    svg.rect(plot_left + 4, diff.y(worse_by) - 21, text_width(threshold, tick_font) + 8, 18,
             {.fill = "white", .opacity = 0.8});
    svg.text(plot_left + 8, diff.y(worse_by) - 7, threshold, tick_font, SvgAnchor::start, "#B03A2E");
  }

  // Where a model is worse: a band over both panels in its colour, its
  // residues written in the difference panel and on hover.
  double last_label_end = -1e9;
  for (std::size_t t = 1; t < tracks.size(); ++t)
    for (const WorseStretch& w : worse[t]) {
      const double x0 = x_of(w.first) - slot / 2, x1 = x_of(w.last) + slot / 2;
      const std::string residues = stretch_text(ref, w, several_chains);
      const std::string tip = tracks[t].label + ": worse than the reference by more than " + number_text(worse_by) +
                              " at residues " + residues + " (at most by " + number_text(std::round(w.peak * 10) / 10) +
                              ")";
      svg.rect(x0, energy_top, x1 - x0, energy_bottom - energy_top, {.fill = track_colour(t), .opacity = worse_opacity},
               tip);
      svg.rect(x0, difference_top, x1 - x0, difference_bottom - difference_top,
               {.fill = track_colour(t), .opacity = worse_opacity}, tip);
      const double width = text_width(residues, tick_font);
      const double x = std::max((x0 + x1) / 2, plot_left + width / 2);
      if (x - width / 2 > last_label_end + 6) {
        svg.text(x, difference_top + 16, residues, tick_font, SvgAnchor::middle, "#111");
        last_label_end = x + width / 2;
      }
    }

  // Chain boundaries of the reference, with the chain names above the plot.
  for (const Chain& c : chains) {
    const double x0 = x_of(c.start) - slot / 2, x1 = x_of(c.end - 1) + slot / 2;
    if (c.start > 0)
      svg.line(x0, energy_top, x0, difference_bottom, {.stroke = boundary_colour, .stroke_width = 1.5, .dash = "6 4"});
    svg.text((x0 + x1) / 2, energy_top - 7, "chain " + (c.name.empty() ? std::string("(blank)") : c.name), tick_font,
             SvgAnchor::middle, boundary_colour);
  }

  // The x axis under the last panel (tick marks on both): ticks at the
  // reference's residues whose author number is a round multiple (each chain
  // numbers its own residues), so that a label reads as the residue a person
  // looks up in the file.
  svg.line(plot_left, energy_bottom, plot_right, energy_bottom, {.stroke = axis_colour});
  svg.line(plot_left, difference_bottom, plot_right, difference_bottom, {.stroke = axis_colour});
  const int x_step = std::max(1, static_cast<int>(nice_step(n, max_x_ticks)));
  double last_tick_end = -1e9;
  for (int k = 0; k < n; ++k) {
    const std::string& number = ref[k].number;
    int value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || value % x_step != 0) continue;
    const double x = x_of(k);
    // A label too close to the last one (a chain starting at a round number) is left out.
    const double half_width = text_width(number, tick_font) / 2;
    if (x - half_width < last_tick_end + 8) continue;
    svg.line(x, energy_bottom, x, energy_bottom + 5, {.stroke = axis_colour});
    svg.line(x, difference_bottom, x, difference_bottom + 5, {.stroke = axis_colour});
    svg.text(x, difference_bottom + 21, number, tick_font, SvgAnchor::middle);
    last_tick_end = x + half_width;
  }
  std::string x_title = "Residue number";
  if (!several_chains && !chains.empty() && !chains[0].name.empty()) x_title += " (chain " + chains[0].name + ")";
  else if (several_chains) x_title += " (author numbering of each chain)";
  svg.text((plot_left + plot_right) / 2, difference_bottom + 47, x_title, label_font, SvgAnchor::middle);

  // The profiles: models first, the reference over them.
  for (std::size_t t = tracks.size(); t-- > 1;) draw_profile(svg, profile[t], ref, x_of, energy, track_style(t));
  draw_profile(svg, profile[0], ref, x_of, energy, track_style(0));
  for (std::size_t t = tracks.size(); t-- > 1;) draw_profile(svg, difference[t], ref, x_of, diff, track_style(t));

  // Secondary-structure tracks: a bar per helix or strand run, a thin line
  // for loops, one row per structure under its full label.
  svg.text(plot_left, ss_top - 10, "Secondary structure (from the C-alpha trace)", label_font);
  double row_top = ss_top;
  bool any_wrong = false;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    for (const std::string& line : ss_labels[t]) {
      svg.text(plot_left, row_top + 15, line, tick_font, SvgAnchor::start, t == 0 ? "#111" : track_colour(t));
      row_top += ss_label;
    }
    const double mid = row_top + ss_bar_row / 2;
    for (const Chain& c : chains)  // the chain boundaries across the bars, not through the labels
      if (c.start > 0) {
        const double x = x_of(c.start) - slot / 2;
        svg.line(x, row_top, x, row_top + ss_bar_row, {.stroke = boundary_colour, .stroke_width = 1.5, .dash = "4 3"});
      }
    row_top += ss_bar_row;
    const auto& rows = tracks[t].residues;
    const std::vector<int> positions = profile_positions(first, tracks[t]);
    // Behind the bars, a band over the runs of residues whose predicted
    // local quality says they are likely wrong (with a quality model).
    for (std::size_t a = 0; a < rows.size();) {
      if (!(rows[a].local_quality < likely_wrong_below) || positions[a] < 0) {
        ++a;
        continue;
      }
      std::size_t b = a;
      while (b + 1 < rows.size() && rows[b + 1].local_quality < likely_wrong_below && positions[b + 1] == positions[b] + 1)
        ++b;
      const double x0 = x_of(positions[a]) - slot / 2, x1 = x_of(positions[b]) + slot / 2;
      svg.rect(x0, mid - ss_bar_row / 2, x1 - x0, ss_bar_row, {.fill = wrong_colour, .opacity = 0.55},
               "likely wrong: residues " + rows[a].number + "-" + rows[b].number);
      any_wrong = true;
      a = b + 1;
    }
    std::size_t i = 0;
    while (i < rows.size()) {
      std::size_t j = i;
      while (j + 1 < rows.size() && rows[j + 1].ss == rows[i].ss && positions[j + 1] == positions[j] + 1 &&
             positions[j] >= 0)
        ++j;
      if (positions[i] >= 0 && positions[j] >= 0) {
        const double x0 = x_of(positions[i]) - slot / 2, x1 = x_of(positions[j]) + slot / 2;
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
  const double key_y = row_top + 24;
  svg.rect(plot_left, key_y - 10, 26, ss_bar, {.fill = helix_colour});
  svg.text(plot_left + 33, key_y, "helix", tick_font);
  svg.rect(plot_left + 100, key_y - 10, 26, ss_bar, {.fill = strand_colour});
  svg.text(plot_left + 133, key_y, "strand", tick_font);
  svg.line(plot_left + 210, key_y - 5, plot_left + 236, key_y - 5, {.stroke = loop_colour, .stroke_width = 2});
  svg.text(plot_left + 243, key_y, "loop", tick_font);
  if (any_wrong) {
    svg.rect(plot_left + 300, key_y - 12, 26, ss_bar_row, {.fill = wrong_colour, .opacity = 0.55});
    svg.text(plot_left + 333, key_y, "likely wrong (local quality < 0.5)", tick_font);
  }
  if (models)
    svg.text(plot_right, key_y,
             "Shaded: a model worse than the reference by more than " + number_text(worse_by) + " over " +
                 std::to_string(worse_min_residues) + " or more residues",
             tick_font, SvgAnchor::end, "#444");
  return svg.str();
}

}  // namespace cg
