/*
 * Reads name lists and chains for the validation programs, loads parameter directories, and
 * computes Spearman rank correlation. read_name_list reads by single characters so it can enforce
 * the line bound. read_chains drops refused files after reporting them. spearman correlates
 * average ranks, which ranks builds by sorting indices and sharing each tie group's mean position.
 */
#include "train/validation.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include "core/errors.hpp"
#include "params/loader.hpp"

namespace cg {

std::vector<std::string> read_name_list(std::istream& in, const std::string& label) {
  std::vector<std::string> names;
  std::string line;
  long line_no = 0;
  // One character at a time, so that no line grows past the bound.
  auto next_line = [&]() {
    line.clear();
    std::istream::int_type c = 0;
    bool any = false;
    while ((c = in.get()) != std::istream::traits_type::eof()) {
      any = true;
      if (c == '\n') break;
      // Checked before the push, so a line may hold exactly max_name_line characters; the newline
      // is not counted.
      if (line.size() == max_name_line)
        throw InputError(label + ": line " + std::to_string(line_no + 1) + ": longer than " +
                         std::to_string(max_name_line) + " characters (one file name per line expected)");
      line.push_back(static_cast<char>(c));
    }
    // True whenever a character was read, so a last line without a newline still counts.
    return any;
  };
  while (next_line()) {
    ++line_no;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

std::vector<Chain> read_chains(const std::vector<std::string>& names, std::ostream& messages) {
  std::vector<Chain> chains;
  // The reader's messages land in this unread stream; only refusals reach `messages`.
  std::ostringstream quiet;
  for (const auto& n : names) {
    Chain c = read_chain(n, quiet);
    if (!c.refused.empty()) {
      messages << c.refused << " (chain left out)\n";
      continue;
    }
    chains.push_back(std::move(c));
  }
  return chains;
}

EnergyTables load_parameter_set(const std::string& dir) { return load_parameter_dir(dir); }

namespace {
std::vector<double> ranks(const std::vector<double>& v) {
  std::vector<std::size_t> idx(v.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
  std::vector<double> r(v.size());
  // Equal values share the mean of their 1-based positions: for v = {3, 1, 3} the sorted indices
  // are 1, 0, 2, giving r[1] = 1 and r[0] = r[2] = 0.5 * (1 + 2) + 1 = 2.5.
  for (std::size_t i = 0; i < idx.size();) {
    std::size_t j = i;
    while (j + 1 < idx.size() && v[idx[j + 1]] == v[idx[i]]) ++j;
    const double avg = 0.5 * static_cast<double>(i + j) + 1.0;
    for (std::size_t k = i; k <= j; ++k) r[idx[k]] = avg;
    i = j + 1;
  }
  return r;
}
}  // namespace

double spearman(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size() || x.size() < 3) return 0.0;
  const auto rx = ranks(x), ry = ranks(y);
  const double n = static_cast<double>(x.size());
  const double mx = std::accumulate(rx.begin(), rx.end(), 0.0) / n;
  const double my = std::accumulate(ry.begin(), ry.end(), 0.0) / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (rx[i] - mx) * (ry[i] - my);
    sxx += (rx[i] - mx) * (rx[i] - mx);
    syy += (ry[i] - my) * (ry[i] - my);
  }
  // A constant input has no spread (every rank tied), so the correlation is undefined and 0 is
  // returned.
  if (sxx <= 0 || syy <= 0) return 0.0;
  return sxy / std::sqrt(sxx * syy);
}

}  // namespace cg
