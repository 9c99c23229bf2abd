/*
 * Evaluates, reads and writes the orientation-pair energy and its table. orientation_pair_energy
 * sums table values over the pairs the header's visitors supply, either one cell per pair or
 * spread between neighbouring bin centres through the two share functions here.
 * parse_orientation_table walks the text line by line through a fixed order of sections (header,
 * weight, optional settings, edges, rows, optional half-sphere block) and fills an
 * OrientationTable, throwing TablesError on any malformed, repeated or missing row.
 * format_orientation_table writes the sections in that same order so its output parses back, and
 * extended_total folds the energies into the weighted total.
 */
#include "energy/orientation_pair.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "core/errors.hpp"
#include "core/text_fields.hpp"
#include "energy/ca_energy.hpp"
#include "params/loader.hpp"

namespace cg {

// Centres are the edge midpoints: 2, 4.5, 5.5, 6.5, 7.5, 9, 11 and 13.5. For example, d = 10 lies
// between centre 5 (9) and centre 6 (11), so the result is {5, 0.5}.
BinShare orientation_distance_share(double d) {
  constexpr int n = orientation_distance_bins;
  const auto centre = [](int k) {
    return 0.5 * (orientation_distance_edges[static_cast<std::size_t>(k)] +
                  orientation_distance_edges[static_cast<std::size_t>(k) + 1]);
  };
  // Written as a negated comparison so that not a number also lands here, wholly in bin 0.
  if (!(d > centre(0))) return {0, 0.0};
  // Checked before the scan, so the while loop below always stops at some k < n - 1.
  if (d >= centre(n - 1)) return {n - 1, 0.0};
  int k = 0;
  while (d >= centre(k + 1)) ++k;
  return {k, (d - centre(k)) / (centre(k + 1) - centre(k))};
}

BinShare orientation_cosine_share(double c) {
  // Not a number (a direction of length zero) falls in the middle bin.
  if (!(c == c)) return {1, 0.0};
  // Centres -2/3, 0 and 2/3; beyond the outer centres the whole share stays in the end bin.
  if (c <= -2.0 / 3.0) return {0, 0.0};
  if (c >= 2.0 / 3.0) return {2, 0.0};
  // Between the first two centres: for example, c = -1/3 gives {0, 0.5}.
  if (c < 0.0) return {0, (c + 2.0 / 3.0) * 1.5};
  // For example, c = 0.5 gives 0.75 of the pair to bin 2 and 0.25 to bin 1.
  return {1, c * 1.5};
}

double orientation_pair_energy(const Structure& residues, const WorkArrays& work, const OrientationTable& table) {
  double energy = 0.0;
  // Shared cells weight each of up to 16 cells by its share. Otherwise each pair adds exactly one
  // table value.
  if (table.shared_cells) {
    visit_orientation_shares(residues, work, [&](const OrientationCell& c, double share) {
      energy += share * table.at(c.type_i, c.type_j, c.bin, c.cell);
    });
    return energy;
  }
  visit_orientation_cells(residues, work, [&](const OrientationCell& c) {
    energy += table.at(c.type_i, c.type_j, c.bin, c.cell);
  });
  return energy;
}

namespace {

constexpr std::string_view header_word = "orientation_pair";
constexpr std::string_view format_version = "1";

// The type code of a three-letter name among the twenty; 0 when not one.
int type_of_name(const std::string& name) {
  for (int t = 1; t <= n_residue_types; ++t)
    if (residue_name(t) == name) return t;
  return 0;
}

std::string name_of_type(int t) { return std::string(residue_name(t)); }

// The bin number 1..count that `text` writes in decimal, as the writer
// writes it (no sign, no leading zero); 0 when it is none.
int bin_number(const std::string& text, int count) {
  for (int k = 1; k <= count; ++k)
    if (text == std::to_string(k)) return k;
  return 0;
}

class Parser {
 public:
  explicit Parser(std::string_view label) : label_(label) {}

  // Every parse error ends here, as TablesError prefixed with the label and, when given, the line.
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw TablesError(label_ + ": line " + std::to_string(line) + ": " + what);
  }
  [[noreturn]] void fail(const std::string& what) const { throw TablesError(label_ + ": " + what); }

  // Parses through finite_number and fails with the offending text when it yields no value.
  double finite(const std::string& value, int line) const {
    const std::optional<double> v = finite_number(value);
    if (!v) fail(line, "\"" + value + "\" is not a finite number");
    return *v;
  }

 private:
  std::string label_;
};

// "term_factors<TAB>NAME<TAB>F..." with each of the seven terms once.
void read_term_factors(const Parser& p, const std::vector<std::string>& f, int line_no, OrientationTable& table) {
  // The line must hold exactly one name and factor pair per term, after the keyword.
  if (f.size() != 1 + 2 * n_terms)
    p.fail(line_no, "expected \"term_factors\" and " + std::to_string(n_terms) + " term names, each with its factor");
  std::array<bool, n_terms> seen{};
  // Walks the name/factor pairs. A name outside term_list, or one whose term index was already
  // set, stops the parse.
  for (std::size_t k = 1; k + 1 < f.size(); k += 2) {
    const auto info = std::find_if(term_list.begin(), term_list.end(),
                                   [&](const TermInfo& t) { return t.name == f[k]; });
    if (info == term_list.end()) p.fail(line_no, "unknown term \"" + f[k] + "\" among the term factors");
    const std::size_t t = term_index(info->id);
    if (seen[t]) p.fail(line_no, "term \"" + f[k] + "\" given twice among the term factors");
    seen[t] = true;
    table.term_factors[t] = p.finite(f[k + 1], line_no);
  }
  table.has_term_factors = true;
}

// "half_sphere_weight<TAB>W" once, or a row "half_sphere<TAB>TYPE<TAB>UP_BIN<TAB>12 values".
void read_half_sphere_line(const Parser& p, const std::vector<std::string>& f, int line_no, OrientationTable& table,
                           std::vector<char>& seen, int& rows) {
  // The weight line and the rows share this function because both belong to the half-sphere block.
  // The caller has already checked that the keyword is one of the two.
  if (f[0] == "half_sphere_weight") {
    if (table.has_half_sphere) p.fail(line_no, "\"half_sphere_weight\" given twice");
    if (f.size() != 2) p.fail(line_no, "expected \"half_sphere_weight<TAB>W\"");
    table.half_sphere.weight = p.finite(f[1], line_no);
    table.has_half_sphere = true;
    return;
  }
  if (f.size() != 3 + static_cast<std::size_t>(half_sphere_bins))
    p.fail(line_no, "a half-sphere row is \"half_sphere\", TYPE, UP_BIN and " + std::to_string(half_sphere_bins) +
                        " values, " + std::to_string(f.size()) + " fields found");
  const int t = type_of_name(f[1]);
  if (t == 0) p.fail(line_no, "unknown residue type \"" + f[1] + "\"");
  const int bin = bin_number(f[2], half_sphere_bins);
  if (bin == 0) p.fail(line_no, "up bin \"" + f[2] + "\" is not 1 to " + std::to_string(half_sphere_bins));
  // Row index runs type-major and then up bin. This matches the order of half_sphere_seen and the
  // decoding of the first missing row at the end of parsing.
  const std::size_t row = static_cast<std::size_t>(t - 1) * half_sphere_bins + static_cast<std::size_t>(bin - 1);
  if (seen[row]) p.fail(line_no, "half-sphere row " + f[1] + " up bin " + f[2] + " given twice");
  seen[row] = 1;
  ++rows;
  // Each row holds one value per down bin, so the block is half_sphere_bins values square for each
  // type.
  for (int d = 0; d < half_sphere_bins; ++d)
    table.half_sphere.at(t, bin - 1, d) = p.finite(f[3 + static_cast<std::size_t>(d)], line_no);
}

}  // namespace

double extended_total(double total, const TermEnergies& terms, const Weights& weights, const OrientationTable& table,
                      double orientation, double half_sphere) {
  double seven = total;
  // With term factors, the total is rebuilt from the unweighted terms and weight × factor. This
  // replaces the given total, which keeps the default weights.
  if (table.has_term_factors) {
    Weights scaled = weights;
    for (std::size_t t = 0; t < n_terms; ++t) scaled.by_term[t] *= table.term_factors[t];
    seven = weighted_total(terms, scaled);
  }
  // For example, total 10, weight 0.5 and orientation -4 give 8 before any half-sphere part.
  double e = seven + table.weight * orientation;
  if (table.has_half_sphere) e += table.half_sphere.weight * half_sphere;
  return e;
}

OrientationTable parse_orientation_table(std::string_view text, std::string_view label) {
  const Parser p(label);
  OrientationTable table;
  // What the next line that is not a comment must be: the header, the
  // weight, the distance edges, then rows.
  enum class Expect { header, weight, edges, rows } expect = Expect::header;
  constexpr int n_rows = n_residue_types * n_residue_types * orientation_distance_bins;
  // One flag per (a, b, bin) row, indexed as in the row loop below. It catches duplicates and
  // locates the first missing row.
  std::vector<char> seen(static_cast<std::size_t>(n_rows), 0);
  std::vector<char> half_sphere_seen(static_cast<std::size_t>(n_residue_types * half_sphere_bins), 0);
  int rows = 0, line_no = 0, half_sphere_rows = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    // A final line without a newline ends at text.size(); pos then passes the end and the loop
    // stops.
    pos = end + 1;
    ++line_no;
    // Strips the CR of CRLF line ends so that fields compare exactly.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = tab_fields(line);
    switch (expect) {
      case Expect::header:
        if (f.size() != 2 || f[0] != header_word || f[1] != format_version)
          p.fail(line_no, "not an orientation-pair table: the first line must be \"orientation_pair<TAB>1\"");
        expect = Expect::weight;
        continue;
      case Expect::weight:
        if (f.size() != 2 || f[0] != "weight") p.fail(line_no, "expected \"weight<TAB>W\"");
        table.weight = p.finite(f[1], line_no);
        expect = Expect::edges;
        continue;
      case Expect::edges: {
        // The term_factors and cells lines may come in either order before distance_edges. A
        // second copy of either one falls through to the edges check and fails there.
        if (!f.empty() && f[0] == "term_factors" && !table.has_term_factors) {
          read_term_factors(p, f, line_no, table);
          continue;
        }
        if (!f.empty() && f[0] == "cells" && !table.shared_cells) {
          if (f.size() != 2 || f[1] != "shared") p.fail(line_no, "expected \"cells<TAB>shared\"");
          table.shared_cells = true;
          continue;
        }
        if (f.size() != orientation_distance_edges.size() + 1 || f[0] != "distance_edges")
          p.fail(line_no, "expected \"distance_edges\" and " + std::to_string(orientation_distance_edges.size()) +
                              " edges");
        // Edges must equal the compiled edges exactly, because the bins and their centres are
        // fixed in code rather than read from the file.
        for (std::size_t k = 0; k < orientation_distance_edges.size(); ++k)
          if (p.finite(f[k + 1], line_no) != orientation_distance_edges[k])
            p.fail(line_no, "distance edges differ from those the energy bins by (0 4 5 6 7 8 10 12 15)");
        expect = Expect::rows;
        continue;
      }
      case Expect::rows: break;
    }
    if (f[0] == "half_sphere_weight" || f[0] == "half_sphere") {
      read_half_sphere_line(p, f, line_no, table, half_sphere_seen, half_sphere_rows);
      continue;
    }
    if (half_sphere_rows > 0 || table.has_half_sphere)
      p.fail(line_no, "an orientation row after the half-sphere block");
    if (f.size() != 3 + static_cast<std::size_t>(orientation_cells))
      p.fail(line_no, "a row is TYPE_A, TYPE_B, BIN and " + std::to_string(orientation_cells) + " values, " +
                          std::to_string(f.size()) + " fields found");
    const int a = type_of_name(f[0]), b = type_of_name(f[1]);
    if (a == 0 || b == 0) p.fail(line_no, "unknown residue type \"" + (a == 0 ? f[0] : f[1]) + "\"");
    const std::string& bin_text = f[2];
    const int bin = bin_number(bin_text, orientation_distance_bins);
    if (bin == 0)
      p.fail(line_no, "distance bin \"" + bin_text + "\" is not 1 to " + std::to_string(orientation_distance_bins));
    // Rows are indexed a-major, then b, then bin. For example, a = 2, b = 3, bin 4 gives (1 × 20 +
    // 2) × 8 + 3 = 179 with twenty types.
    const std::size_t row = (static_cast<std::size_t>(a - 1) * n_residue_types + static_cast<std::size_t>(b - 1)) *
                                orientation_distance_bins +
                            static_cast<std::size_t>(bin - 1);
    if (seen[row]) p.fail(line_no, f[0] + " " + f[1] + " bin " + bin_text + " given twice");
    seen[row] = 1;
    ++rows;
    for (int c = 0; c < orientation_cells; ++c)
      table.at(a, b, bin - 1, c) = p.finite(f[3 + static_cast<std::size_t>(c)], line_no);
  }
  // Also catches text that is empty or holds only comments.
  if (expect != Expect::rows) p.fail("ends before its header, weight and distance edges");
  if (rows != n_rows) {
    std::size_t first = 0;
    while (seen[first]) ++first;
    const int a = static_cast<int>(first / (n_residue_types * orientation_distance_bins)) + 1;
    const int b = static_cast<int>(first / orientation_distance_bins % n_residue_types) + 1;
    const int bin = static_cast<int>(first % orientation_distance_bins) + 1;
    p.fail(std::to_string(n_rows - rows) + " of " + std::to_string(n_rows) + " rows missing (the first: " +
           name_of_type(a) + " " + name_of_type(b) + " bin " + std::to_string(bin) + ")");
  }
  constexpr int n_half_sphere_rows = n_residue_types * half_sphere_bins;
  // Rows need the weight line, and a weight needs every row. A weight with no rows therefore fails
  // here, reporting the first type and up bin 1 as missing.
  if (half_sphere_rows > 0 && !table.has_half_sphere) p.fail("half-sphere rows without \"half_sphere_weight\"");
  if (table.has_half_sphere && half_sphere_rows != n_half_sphere_rows) {
    std::size_t first = 0;
    while (half_sphere_seen[first]) ++first;
    p.fail(std::to_string(n_half_sphere_rows - half_sphere_rows) + " of " + std::to_string(n_half_sphere_rows) +
           " half-sphere rows missing (the first: " + name_of_type(static_cast<int>(first / half_sphere_bins) + 1) +
           " up bin " + std::to_string(first % half_sphere_bins + 1) + ")");
  }
  return table;
}

OrientationTable load_orientation_table(std::string_view dir) {
  const ParameterFileText file = read_directory_file(dir, orientation_table_file);
  return parse_orientation_table(file.text, file.label);
}

std::string format_orientation_table(const OrientationTable& table, const std::vector<std::string>& comment) {
  std::string out;
  for (const std::string& c : comment) out += "# " + c + "\n";
  // Comment lines go first; the parser skips lines that start with '#'.
  out += std::string(header_word) + "\t" + std::string(format_version) + "\n";
  char buf[40];
  // Numbers as the shortest text that reads back as the same number.
  const auto append_number = [&](double v) { out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr); };
  out += "weight\t";
  append_number(table.weight);
  out += '\n';
  if (table.shared_cells) out += "cells\tshared\n";
  if (table.has_term_factors) {
    out += "term_factors";
    // Terms are written in printed_terms order. The parser accepts them in any order, by name.
    for (const Term t : printed_terms) {
      out += '\t';
      out += term_info(t).name;
      out += '\t';
      append_number(table.term_factors[term_index(t)]);
    }
    out += '\n';
  }
  out += "distance_edges";
  for (const double e : orientation_distance_edges) {
    // %g prints these edges as 0, 4, … 15, which read back equal to the compiled edges that the
    // parser demands.
    std::snprintf(buf, sizeof buf, "\t%g", e);
    out += buf;
  }
  out += '\n';
  for (int a = 1; a <= n_residue_types; ++a)
    for (int b = 1; b <= n_residue_types; ++b)
      for (int k = 0; k < orientation_distance_bins; ++k) {
        out += name_of_type(a) + "\t" + name_of_type(b) + "\t" + std::to_string(k + 1);
        for (int c = 0; c < orientation_cells; ++c) {
          // Minus zero would print as "-0.0000"; it is written as zero.
          const double v = table.at(a, b, k, c);
          // v == 0.0 also holds for -0.0, so the ternary writes +0.0 in its place. Four decimals
          // means a re-read table matches only to within 0.00005.
          std::snprintf(buf, sizeof buf, "\t%.4f", v == 0.0 ? 0.0 : v);
          out += buf;
        }
        out += '\n';
      }
  // Written after every orientation row, as the parser requires of the half-sphere block.
  if (table.has_half_sphere) {
    out += "half_sphere_weight\t";
    append_number(table.half_sphere.weight);
    out += '\n';
    for (int t = 1; t <= n_residue_types; ++t)
      for (int u = 0; u < half_sphere_bins; ++u) {
        out += "half_sphere\t" + name_of_type(t) + "\t" + std::to_string(u + 1);
        for (int d = 0; d < half_sphere_bins; ++d) {
          const double v = table.half_sphere.at(t, u, d);
          std::snprintf(buf, sizeof buf, "\t%.4f", v == 0.0 ? 0.0 : v);
          out += buf;
        }
        out += '\n';
      }
  }
  return out;
}

}  // namespace cg
