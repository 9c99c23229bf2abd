// svg_writer: a small writer of SVG drawings (lines, polylines, rectangles,
// text) for the plots of the toolkit; it escapes text and prints
// coordinates with two decimals, enough for a screen or a printed page.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cg {

// Drawing attributes; an empty string leaves the attribute out.
struct SvgStyle {
  std::string stroke = "none";
  double stroke_width = 1.0;
  std::string fill = "none";
  std::string dash{};  // stroke-dasharray, e.g. "4 3"
  double opacity = 1.0;
};

enum class SvgAnchor { start, middle, end };

class SvgWriter {
 public:
  // A drawing of width x height user units (pixels at 100 %), white
  // background, sans-serif text.
  SvgWriter(double width, double height);

  void line(double x1, double y1, double x2, double y2, const SvgStyle& style);
  void polyline(const std::vector<std::pair<double, double>>& points, const SvgStyle& style);
  // A closed polygon through the points.
  void polygon(const std::vector<std::pair<double, double>>& points, const SvgStyle& style);
  // A circle; with a tooltip, a <title> inside it.
  void circle(double cx, double cy, double r, const SvgStyle& style, std::string_view tooltip = {});
  // A rectangle; with a tooltip, a <title> inside it that viewers show on
  // hover.
  void rect(double x, double y, double w, double h, const SvgStyle& style, std::string_view tooltip = {});
  // Text whose baseline starts (or is centred, or ends) at x, y; rotated by
  // `degrees` about that point.
  void text(double x, double y, std::string_view s, double size, SvgAnchor anchor = SvgAnchor::start,
            std::string_view colour = "#222", double degrees = 0.0, bool bold = false);
  // The title of the drawing (what a viewer shows on hover and screen readers announce).
  void title(std::string_view s);

  // The whole document.
  std::string str() const;

 private:
  double width_, height_;
  std::string body_;
};

// Text with the five XML special characters escaped.
std::string xml_escape(std::string_view s);

// A step of 1, 2 or 5 times a power of ten that cuts `span` into at most
// `most` parts: the spacing of an axis's ticks.
double nice_step(double span, int most);

}  // namespace cg
