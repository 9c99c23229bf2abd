#include "support/synthetic_params.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/fixed_columns.hpp"
#include "params/param_files.hpp"
#include "params/param_writer.hpp"

namespace cg::test {

namespace {

// SplitMix64: a small, well-mixed, platform-independent generator, so a seed
// gives the same directory everywhere.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

struct Rng {
  std::uint64_t state;
  std::uint64_t next() { return state = mix(state); }
  // Uniform enough in 0 .. n-1 for test data.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  bool one_in(std::uint64_t n) { return below(n) == 0; }
};

std::int64_t power_of_ten(int decimals) {
  std::int64_t p = 1;
  for (int i = 0; i < decimals; ++i) p *= 10;
  return p;
}

// Fills the cells that `keep` accepts with k / 10^decimals, k drawn in
// lo .. hi from (seed, table, cell); about one cell in sixty is 0.0. The
// division of two exact integers is correctly rounded, as is the loader's
// reading of the same decimal, so both give the same double.
template <std::size_t Rank, typename Keep>
void fill(Table<Rank>& table, std::uint32_t seed, int table_id, int decimals, std::int64_t lo,
          std::int64_t hi, Keep keep) {
  const double scale = static_cast<double>(power_of_ten(decimals));
  std::array<int, Rank> ix;
  ix.fill(1);
  for (std::size_t off = 0; off < table.cells.size(); ++off) {
    if (keep(ix)) {
      const std::uint64_t h = mix(mix(seed) ^ mix(static_cast<std::uint64_t>(table_id) << 32 | off));
      const bool zero = h % 61 == 0;
      const auto k = lo + static_cast<std::int64_t>((h >> 8) % static_cast<std::uint64_t>(hi - lo + 1));
      table.cells[off] = zero ? 0.0 : static_cast<double>(k) / scale;
    }
    for (std::size_t r = 0; r < Rank && ++ix[r] > table.dims[r]; ++r) ix[r] = 1;
  }
}

constexpr auto every_cell = [](const auto&) { return true; };
constexpr auto ascending = [](const auto& ix) {
  for (std::size_t r = 1; r < ix.size(); ++r)
    if (ix[r - 1] > ix[r]) return false;
  return true;
};

// ---- Varied textual forms -------------------------------------------------

// A field's text placed in `width` columns: sometimes with a blank inside,
// at a varying offset (blanks are ignored wherever they are).
std::string place(std::string text, int width, Rng& rng) {
  auto room = width - static_cast<int>(text.size());
  if (room > 0 && text.size() > 1 && rng.one_in(5)) {
    text.insert(1 + rng.below(text.size() - 1), 1, ' ');
    --room;
  }
  const int before = rng.one_in(4) ? static_cast<int>(rng.below(static_cast<std::uint64_t>(room) + 1)) : room;
  return std::string(static_cast<std::size_t>(before), ' ') + text +
         std::string(static_cast<std::size_t>(room - before), ' ');
}

std::string int_text(std::int32_t v, int width, Rng& rng) {
  const std::string plain = std::to_string(v);
  std::string text = plain;
  switch (rng.below(6)) {
    case 0:
      if (v >= 0) text = "+" + plain;
      break;
    case 1:
      if (v >= 0) text = "0" + plain;
      break;
    case 2:
      if (v == 0) text.clear();
      break;
    default:
      break;
  }
  if (static_cast<int>(text.size()) > width) text = plain;
  return place(text, width, rng);
}

// The text of k / 10^decimals in one of several forms that all read as that
// decimal exactly.
std::string real_text(std::int64_t k, int decimals, int width, Rng& rng) {
  const std::string sign = k < 0 ? "-" : "";
  const std::string digits = std::to_string(std::llabs(k));  // the value is digits * 10^-decimals
  const auto n = static_cast<int>(digits.size());
  const std::string plain = [&] {
    std::string s = format_fixed(static_cast<double>(k) / static_cast<double>(power_of_ten(decimals)), width,
                                 decimals);
    return s.substr(s.find_first_not_of(' '));
  }();
  static constexpr std::string_view letters[] = {"E", "e", "D", "d"};
  const std::string letter(letters[rng.below(4)]);
  std::string text = plain;
  if (k == 0) {
    static constexpr std::string_view zeros[] = {"", "0", "0.0", "+0", ".0E3", "0000"};
    text = std::string(zeros[rng.below(6)]);
  } else {
    switch (rng.below(9)) {
      case 0:  // implied decimals
        text = sign + digits;
        break;
      case 1:
        if (k > 0) text = "+" + plain;
        break;
      case 2:  // every digit after the point, then the exponent
        text = sign + "." + digits + letter + std::to_string(n - decimals);
        break;
      case 3:  // implied decimals with one more digit and a negative exponent
        text = sign + digits + "0" + (rng.one_in(2) ? letter : "") + "-1";
        break;
      case 4: {  // one digit before the point, exponent with a bare sign
        const int e = n - 1 - decimals;
        text = sign + digits.substr(0, 1) + "." + digits.substr(1) + (e < 0 ? "-" : "+") +
               std::to_string(std::abs(e));
        break;
      }
      case 5:  // implied decimals and a zero exponent
        text = sign + digits + letter + (rng.one_in(2) ? "+0" : "0");
        break;
      case 6:  // a trailing zero after the point
        text = plain + "0";
        break;
      case 7:  // a leading zero
        text = sign + "0" + plain.substr(sign.size());
        break;
      default:
        break;
    }
  }
  if (static_cast<int>(text.size()) > width) text = plain;
  return place(text, width, rng);
}

// ---- Records and files ----------------------------------------------------

std::string record_line(const ParamFileContent& file, const ParamRecord& rec, bool ignored_first_real,
                        Rng& rng) {
  const RecordFormat& f = file.format;
  const std::int64_t scale = power_of_ten(f.decimals);
  std::string line;
  for (int n = 0; n < f.ints; ++n) {
    // Integers the loader ignores may hold anything valid.
    std::int32_t v = rec.ints[n];
    if (n >= file.placement_ints && rng.one_in(2)) v = static_cast<std::int32_t>(rng.below(199)) - 99;
    line += int_text(v, f.int_width, rng);
  }
  bool all_zero = true;
  for (int n = 0; n < f.reals; ++n) {
    std::int64_t k = std::llround(rec.reals[n] * static_cast<double>(scale));
    if (n == 0 && ignored_first_real) k = static_cast<std::int64_t>(rng.below(2000001)) - 1000000;
    all_zero = all_zero && k == 0;
    line += real_text(k, f.decimals, f.real_width, rng);
  }
  // A record of zeros in a file placed by position may end after its
  // integers (the reals read as blank fields).
  if (all_zero && file.placement_ints == 0 && rng.one_in(2))
    return line.substr(0, static_cast<std::size_t>(f.ints * f.int_width));
  if (rng.one_in(16)) return line + "   columns past the last field are not read";
  if (rng.one_in(2)) line.erase(line.find_last_not_of(' ') + 1);  // a short line
  return line;
}

std::vector<std::size_t> shuffled_order(std::size_t n, std::uint32_t seed, int group) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (group == 0) return order;
  Rng rng{mix(seed) ^ mix(static_cast<std::uint64_t>(group) + 0x5151)};
  for (std::size_t i = n; i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);  // Fisher-Yates
  return order;
}

// Every table with its name and the decimals its file writes.
template <typename F>
void for_each_table(const EnergyTables& a, const EnergyTables& b, F&& f) {
  for_each_carried_table([&](std::string_view name, const TableMember& table, int decimals) {
    f(std::string(name).c_str(), table_cells(a, table), table_cells(b, table), table_dims(a, table),
      table_dims(b, table), decimals);
  });
}

}  // namespace

std::string tables_difference(const EnergyTables& expected, const EnergyTables& actual, double tolerance) {
  std::ostringstream out;
  out.precision(17);
  for_each_table(expected, actual,
                 [&](const char* name, const std::vector<double>& e, const std::vector<double>& a,
                     std::span<const int> e_dims, std::span<const int> a_dims, int decimals) {
    if (!std::equal(e_dims.begin(), e_dims.end(), a_dims.begin(), a_dims.end())) {
      out << name << ": different shapes\n";
      return;
    }
    const double allowed = tolerance / static_cast<double>(power_of_ten(decimals));
    for (std::size_t off = 0; off < e.size(); ++off) {
      const double x = e[off], y = a[off];
      // A small relative slack for values that sit exactly on a rounding tie.
      // Exactly equal is the same bits (a zero's sign included).
      if (tolerance == 0.0 ? std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y)
                           : x == y || std::fabs(x - y) <= allowed * (1.0 + 1e-9) + 1e-12 * std::fabs(x))
        continue;
      out << name << "(";
      std::size_t rest = off;
      for (std::size_t r = 0; r < e_dims.size(); ++r) {
        out << (r ? ", " : "") << rest % static_cast<std::size_t>(e_dims[r]) + 1;
        rest /= static_cast<std::size_t>(e_dims[r]);
      }
      out << "): expected " << x << ", got " << y << "\n";
      return;
    }
  });
  return out.str();
}

EnergyTables make_synthetic_tables(std::uint32_t seed) {
  EnergyTables t;
  int id = 0;
  // Backbone coordinates within +-3 angstrom, three decimals (F8.3).
  for (Table<2>* x : {&t.frame_n, &t.frame_o, &t.frame_h, &t.frame_c, &t.frame_n_cis, &t.frame_o_cis,
                      &t.frame_h_cis, &t.frame_c_cis})
    fill(*x, seed, ++id, 3, -3000, 3000, every_cell);
  fill(t.hbond, seed, ++id, 3, -4000, 1500, every_cell);
  fill(t.sas, seed, ++id, 5, -200000, 200000, every_cell);
  fill(t.residue_radius, seed, ++id, 3, 2000, 6000, every_cell);      // radius, angstrom
  fill(t.side_chain_area, seed, ++id, 3, 20000, 250000, every_cell);  // area, square angstrom
  fill(t.side_chain_offset, seed, ++id, 3, 300, 2500, every_cell);    // in side-chain radii
  fill(t.pairwise, seed, ++id, 5, -300000, 300000, every_cell);
  for (Table<4>* sr : {&t.short_range_helix, &t.short_range_strand, &t.short_range_loop})
    fill(*sr, seed, ++id, 5, -300000, 300000, every_cell);
  fill(t.three_body, seed, ++id, 5, -300000, 300000, ascending);
  fill(t.triplet, seed, ++id, 6, -3000000, 3000000, every_cell);
  for (Table<2>* e : {&t.helix_i3, &t.helix_i4, &t.strand_i2, &t.antiparallel_bonded, &t.antiparallel_facing,
                      &t.antiparallel_bonded_step, &t.antiparallel_facing_step, &t.parallel,
                      &t.parallel_step_forward, &t.parallel_step_backward, &t.helix_strand})
    fill(*e, seed, ++id, 3, -5000, 5000, every_cell);
  fill(t.helix_strand_cutoff, seed, ++id, 3, 4000, 12000, every_cell);
  fill(t.helix_helix, seed, ++id, 3, -5000, 5000, ascending);
  fill(t.strand_strand, seed, ++id, 3, -5000, 5000, ascending);
  fill(t.helix_helix_cutoff, seed, ++id, 3, 4000, 12000, ascending);
  fill(t.strand_strand_cutoff, seed, ++id, 3, 4000, 12000, ascending);
  return t;
}

EnergyTables write_synthetic_params(const std::string& dir, std::uint32_t seed) {
  namespace fs = std::filesystem;
  EnergyTables tables = make_synthetic_tables(seed);
  fs::create_directories(dir);
  Rng rng{mix(seed ^ 0xa5a5a5a5u)};
  for (const ParamFileContent& file : parameter_file_contents(tables)) {
    const bool crlf = file.name == file_hbond_ca;
    const std::string newline = crlf ? "\r\n" : "\n";
    const bool ignored_first_real = file.name == file_3body;
    std::string text;
    for (std::size_t r : shuffled_order(file.records.size(), seed, file.order_group)) {
      text += record_line(file, file.records[r], ignored_first_real, rng);
      text += newline;
    }
    switch (rng.below(3)) {
      case 0:  // records after the last one read are never looked at
        text += "  999  999  this record is past the count" + newline + "not a number at all" + newline;
        break;
      case 1:  // no newline after the last record
        if (!crlf) text.pop_back();
        break;
      default:
        break;
    }
    const std::string path = (fs::path(dir) / file.name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw std::runtime_error(path + ": cannot write synthetic parameter file");
  }
  return tables;
}

}  // namespace cg::test
