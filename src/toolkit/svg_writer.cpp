/*
 * Builds an SVG document as text. Each drawing call appends one element to body_, with coordinates
 * written to two decimals and every string passed through xml_escape. str() wraps the body in the
 * XML declaration, the svg root with its size and matching viewBox, and a white background
 * rectangle drawn first. str() leaves the writer unchanged, so it can be called at any point.
 * nice_step picks round axis tick spacings.
 */
#include "toolkit/svg_writer.hpp"

#include <cmath>
#include <cstdio>

namespace cg {
namespace {

// Two decimals: a hundredth of a pixel is below anything a screen shows.
std::string num(double v) {
  char buf[32];
  // For example, 3.14159 is written as "3.14" and 2 as "2.00".
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string style_attributes(const SvgStyle& s) {
  std::string a = " stroke=\"" + xml_escape(s.stroke) + "\" fill=\"" + xml_escape(s.fill) + "\"";
  // A stroke of "none" gets no width attribute.
  if (s.stroke != "none") a += " stroke-width=\"" + num(s.stroke_width) + "\"";
  if (!s.dash.empty()) a += " stroke-dasharray=\"" + xml_escape(s.dash) + "\"";
  // Opacity is written only when it is not exactly 1.0, so opaque elements stay short.
  if (s.opacity != 1.0) a += " opacity=\"" + num(s.opacity) + "\"";
  return a;
}

}  // namespace

std::string xml_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Bytes from 0x80 upward pass through unchanged, so multi-byte UTF-8 text such as an en dash
  // stays intact.
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control bytes are not allowed in XML text.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

SvgWriter::SvgWriter(double width, double height) : width_(width), height_(height) {}

void SvgWriter::line(double x1, double y1, double x2, double y2, const SvgStyle& style) {
  body_ += "<line x1=\"" + num(x1) + "\" y1=\"" + num(y1) + "\" x2=\"" + num(x2) + "\" y2=\"" + num(y2) + "\"" +
           style_attributes(style) + "/>\n";
}

void SvgWriter::polyline(const std::vector<std::pair<double, double>>& points, const SvgStyle& style) {
  // With no points nothing is written, so a caller can flush an empty run without checking first.
  if (points.empty()) return;
  body_ += "<polyline points=\"";
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k) body_ += ' ';
    body_ += num(points[k].first) + "," + num(points[k].second);
  }
  body_ += "\"" + style_attributes(style) + " stroke-linejoin=\"round\"/>\n";
}

void SvgWriter::polygon(const std::vector<std::pair<double, double>>& points, const SvgStyle& style) {
  if (points.empty()) return;
  body_ += "<polygon points=\"";
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k) body_ += ' ';
    body_ += num(points[k].first) + "," + num(points[k].second);
  }
  body_ += "\"" + style_attributes(style) + "/>\n";
}

void SvgWriter::circle(double cx, double cy, double r, const SvgStyle& style, std::string_view tooltip) {
  body_ += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\"" + style_attributes(style);
  // A tooltip becomes a child title element, so the element is closed with an end tag instead of
  // being self-closing.
  body_ += tooltip.empty() ? std::string("/>\n") : "><title>" + xml_escape(tooltip) + "</title></circle>\n";
}

void SvgWriter::rect(double x, double y, double w, double h, const SvgStyle& style, std::string_view tooltip) {
  body_ += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\"" +
           style_attributes(style);
  body_ += tooltip.empty() ? std::string("/>\n") : "><title>" + xml_escape(tooltip) + "</title></rect>\n";
}

void SvgWriter::text(double x, double y, std::string_view s, double size, SvgAnchor anchor, std::string_view colour,
                     double degrees, bool bold) {
  // The array is indexed by the enum's integer value, so its order has to match start, middle,
  // end.
  static constexpr const char* anchors[] = {"start", "middle", "end"};
  body_ += "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-size=\"" + num(size) + "\" text-anchor=\"" +
           anchors[static_cast<int>(anchor)] + "\" fill=\"" + xml_escape(colour) + "\"";
  if (bold) body_ += " font-weight=\"bold\"";
  // The rotation is about the text's own anchor point (x, y). For example, -90 makes text read
  // from bottom to top around that point.
  if (degrees != 0.0) body_ += " transform=\"rotate(" + num(degrees) + " " + num(x) + " " + num(y) + ")\"";
  body_ += ">" + xml_escape(s) + "</text>\n";
}

void SvgWriter::title(std::string_view s) { body_ += "<title>" + xml_escape(s) + "</title>\n"; }

std::string SvgWriter::str() const {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width_) + "\" height=\"" + num(height_) +
         "\" viewBox=\"0 0 " + num(width_) + " " + num(height_) +
         "\" font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\">\n"
         "<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         body_ + "</svg>\n";
}

double nice_step(double span, int most) {
  // A span that is zero, negative or NaN gets a step of 1.
  if (!(span > 0.0)) return 1.0;
  const double raw = span / most;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Picks the smallest 1, 2, 5 or 10 times a power of ten that is at least span/most. For span 23
  // and most 6, raw is 3.83 and power is 1, so the step is 5.
  for (const double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw) return m * power;
  return 10.0 * power;
}

}  // namespace cg
