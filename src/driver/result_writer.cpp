/*
 * Turns one ResultRow into a tab-separated line or a JSON object, and builds the tsv header whose
 * columns match tsv_row. Both row writers share status_name, term_values and append_round_trip, so
 * term columns follow term_names order and finite numbers get seventeen significant digits. Number
 * fields of a row that is not ok are empty in tsv and null in JSON. Text fields pass through
 * tsv_text or append_json_string, so each row stays on one line.
 */
#include "driver/result_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cg {

// Replaces characters in a copy one for one, so the length is kept; "a\tb" becomes "a b".
std::string tsv_text(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

namespace {

void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// JSON has no infinity or NaN: those are null.
void append_json_number(std::string& out, double v) {
  if (std::isfinite(v))
    append_round_trip(out, v);
  else
    out += "null";
}

}  // namespace

std::string_view status_name(RowStatus status) {
  switch (status) {
    case RowStatus::ok: return "ok";
    case RowStatus::too_small: return "too_small";
    case RowStatus::too_large: return "too_large";
    case RowStatus::failed: return "failed";
    case RowStatus::not_scored: return "not_scored";
  }
  // Reached only for a value outside the listed enumerators, which is then written as failed.
  return "failed";
}

std::array<double, n_terms> term_values(const TermEnergies& t) { return t.energy; }

void append_round_trip(std::string& out, double v) {
  // The text of printf's "%.17g" (to_chars with a precision is defined as
  // printf in the C locale), without the format parsing and locale of
  // snprintf: a per-residue file writes many of these per residue.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  // If to_chars reports an error, nothing is appended and the field is empty. Thirty-two bytes
  // hold any %.17g double, for example -1.2345678901234567e-308 in 24 characters.
  out.append(buf, ec == std::errc{} ? static_cast<std::size_t>(end - buf) : 0);
}

std::string tsv_header(bool extended) {
  std::string h = "name\tmodel\tchain\tresidues\tstatus\ttotal";
  // Adds one tab-separated column per term after total, in term_names order, matching the order in
  // which tsv_row writes term_values.
  for (std::string_view t : term_names) (h += '\t') += t;
  h += "\treason\tquality\tnative_z";
  if (extended) h += "\torientation\textended_total\thalf_sphere";
  return h;
}

std::string tsv_row(const ResultRow& row) {
  std::string line = tsv_text(row.name);
  line += '\t';
  // Model 0 means the file was never read, so the field is left empty instead of showing 0.
  if (row.model != 0) line += std::to_string(row.model);
  line += '\t';
  line += tsv_text(row.chain);
  line += '\t';
  line += std::to_string(row.residues);
  line += '\t';
  line += status_name(row.status);
  const bool ok = row.status == RowStatus::ok;
  line += '\t';
  if (ok) append_round_trip(line, row.total);
  for (double v : term_values(row.terms)) {
    line += '\t';
    if (ok) append_round_trip(line, v);
  }
  line += '\t';
  line += tsv_text(row.reason);
  for (const double v : {row.quality, row.native_z}) {
    line += '\t';
    // These two must also be finite: they are NaN when no quality model was loaded and then stay
    // empty.
    if (ok && std::isfinite(v)) append_round_trip(line, v);
  }
  if (row.extended) {
    for (const double v : {row.orientation, row.extended_total}) {
      line += '\t';
      if (ok) append_round_trip(line, v);
    }
    line += '\t';
    // Only half_sphere is tested for finiteness here; orientation and extended_total are written
    // for every ok row.
    if (ok && std::isfinite(row.half_sphere)) append_round_trip(line, row.half_sphere);
  }
  return line;
}

std::string jsonl_row(const ResultRow& row) {
  std::string line = "{\"name\":";
  append_json_string(line, row.name);
  line += ",\"model\":";
  line += row.model != 0 ? std::to_string(row.model) : std::string("null");
  line += ",\"chain\":";
  append_json_string(line, row.chain);
  line += ",\"residues\":" + std::to_string(row.residues);
  line += ",\"status\":";
  append_json_string(line, status_name(row.status));
  const bool ok = row.status == RowStatus::ok;
  line += ",\"total\":";
  if (ok)
    append_json_number(line, row.total);
  else
    line += "null";
  const auto values = term_values(row.terms);
  for (std::size_t k = 0; k < term_names.size(); ++k) {
    line += ",\"";
    line += term_names[k];
    line += "\":";
    if (ok)
      append_json_number(line, values[k]);
    else
      line += "null";
  }
  line += ",\"reason\":";
  append_json_string(line, row.reason);
  line += ",\"quality\":";
  // Passing NaN for a row that is not ok makes append_json_number write null, the same as for an
  // absent quality model.
  append_json_number(line, ok ? row.quality : std::numeric_limits<double>::quiet_NaN());
  line += ",\"native_z\":";
  append_json_number(line, ok ? row.native_z : std::numeric_limits<double>::quiet_NaN());
  if (row.extended) {
    line += ",\"orientation\":";
    append_json_number(line, ok ? row.orientation : std::numeric_limits<double>::quiet_NaN());
    line += ",\"extended_total\":";
    append_json_number(line, ok ? row.extended_total : std::numeric_limits<double>::quiet_NaN());
    line += ",\"half_sphere\":";
    append_json_number(line, ok ? row.half_sphere : std::numeric_limits<double>::quiet_NaN());
  }
  line += '}';
  return line;
}

}  // namespace cg
