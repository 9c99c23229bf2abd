#include "support/realistic_backbone.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <tuple>

#include "core/fixed_columns.hpp"
#include "geometry/backbone.hpp"
#include "geometry/prepare.hpp"
#include "geometry/primitives.hpp"
#include "geometry/work_arrays.hpp"

namespace cg::test {
namespace {

// Consecutive residues farther apart than this (C-N) are not bonded.
constexpr double peptide_bond_max = 2.0;

struct ParsedResidue {
  char chain;
  int seq;
  char icode;
  Residue record;
};

// Residues first..last of a chain (HELIX or SHEET record).
struct ResidueRange {
  char chain;
  std::int32_t first, last;
};

bool backbone_complete(const Residue& r) {
  return r.has(slot_n) && r.has(slot_ca) && r.has(slot_c) && r.has(slot_o);
}

}  // namespace

Vec3 amide_hydrogen(const Vec3& n_next, const Vec3& c, const Vec3& o) {
  const Vec3 co = normalized(difference(o, c));
  return {n_next[0] - co[0], n_next[1] - co[1], n_next[2] - co[2]};
}

std::vector<BackboneSegment> read_backbone_segments(const std::string& path) {
  std::ifstream in(path);
  std::vector<ParsedResidue> parsed;
  std::vector<ResidueRange> helices, strands;
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view rec = column_field(line, 1, 6);
    if (rec == "ENDMDL") break;
    // Chain and first and last residue numbers, by column.
    const auto range = [&](std::size_t chain_col, int first_col, int last_col) {
      ResidueRange h{line.size() >= chain_col ? line[chain_col - 1] : ' ', 0, 0};
      read_int(line, first_col, 4, h.first);
      read_int(line, last_col, 4, h.last);
      return h;
    };
    if (rec == "HELIX ") helices.push_back(range(20, 22, 34));
    if (rec == "SHEET ") strands.push_back(range(22, 23, 34));
    if (rec != "ATOM  " || line.size() < 54) continue;
    const char alt = line[16];
    if (alt != ' ' && alt != 'A') continue;
    const char chain = line[21], icode = line[26];
    std::int32_t seq = 0;
    read_int(line, 23, 4, seq);
    if (parsed.empty() || parsed.back().chain != chain || parsed.back().seq != seq || parsed.back().icode != icode) {
      ParsedResidue p{chain, seq, icode, {}};
      p.record.res_type = residue_type_code(column_field(line, 18, 3));
      for (int k = 1; k <= max_slots; ++k) p.record.atom(k) = {missing, missing, missing};
      parsed.push_back(p);
    }
    Residue& r = parsed.back().record;
    const int k = slot_of(column_field(line, 14, 3), r.res_type);
    if (k == 0 || r.has(k)) continue;
    Vec3 x{};
    read_real(line, 31, 8, 3, x[0]);
    read_real(line, 39, 8, 3, x[1]);
    read_real(line, 47, 8, 3, x[2]);
    r.atom(k) = x;
  }

  std::vector<BackboneSegment> segments;
  std::vector<const ParsedResidue*> run;
  const auto flush = [&] {
    if (run.size() >= 3) {
      BackboneSegment s;
      s.chain = run.front()->chain;
      s.n = static_cast<int>(run.size());
      s.residues = ResidueArray(s.n);
      for (int i = 1; i <= s.n; ++i) {
        const ParsedResidue& p = *run[static_cast<std::size_t>(i - 1)];
        s.residues(i) = p.record;
        const auto inside = [&](const std::vector<ResidueRange>& ranges) {
          bool in = false;
          for (const ResidueRange& h : ranges) in |= h.chain == p.chain && p.seq >= h.first && p.seq <= h.last;
          return in;
        };
        s.helix.push_back(inside(helices));
        s.strand.push_back(inside(strands));
      }
      segments.push_back(std::move(s));
    }
    run.clear();
  };
  for (const ParsedResidue& p : parsed) {
    if (!backbone_complete(p.record)) {
      flush();
      continue;
    }
    if (!run.empty() && (run.back()->chain != p.chain ||
                         cal_dis(run.back()->record.atom(slot_c), p.record.atom(slot_n)) > peptide_bond_max))
      flush();
    run.push_back(&p);
  }
  flush();
  return segments;
}

BackboneRowStats::BackboneRowStats() : trans_(backbone_rows + 1), cis_(backbone_rows + 1) {}

void BackboneRowStats::add(const BackboneSegment& s) {
  WorkArrays work(s.n);
  ca_angles_and_dihedrals(s.n, s.residues, work);
  const PeptideUnits units = peptide_units(s.n, s.residues, work);
  for (int i = 1; i <= units.count(); ++i) {
    const PeptideUnit& u = units(i);
    const Residue &here = s.residues(i), &next = s.residues(i + 1);
    const Vec3& origin = here.atom(slot_ca);
    const Vec3 atoms[4] = {next.atom(slot_n), here.atom(slot_o),
                           amide_hydrogen(next.atom(slot_n), here.atom(slot_c), here.atom(slot_o)),
                           here.atom(slot_c)};
    Sums& row = (u.row.cis ? cis_ : trans_)[static_cast<std::size_t>(u.row.k)];
    for (int a = 0; a < 4; ++a) {
      // Frame coordinates: projections on the orthonormal axes.
      const Vec3 d = difference(atoms[a], origin);
      row.xyz[3 * a + 0] += dot(d, u.frame.x);
      row.xyz[3 * a + 1] += dot(d, u.frame.y);
      row.xyz[3 * a + 2] += dot(d, u.frame.z);
    }
    ++row.count;
    ++(u.row.cis ? cis_units_ : trans_units_);
  }
}

int BackboneRowStats::rows_seen(bool cis) const {
  int seen = 0;
  for (const Sums& s : cis ? cis_ : trans_) seen += s.count > 0;
  return seen;
}

void BackboneRowStats::fill(EnergyTables& t) const {
  const auto pooled = [](const std::vector<Sums>& rows, auto&& take) {
    Sums all;
    for (int k = 1; k <= backbone_rows; ++k) {
      if (!take(k)) continue;
      const Sums& s = rows[static_cast<std::size_t>(k)];
      for (std::size_t c = 0; c < 12; ++c) all.xyz[c] += s.xyz[c];
      all.count += s.count;
    }
    return all;
  };
  const auto everything = [](int) { return true; };
  const Sums trans_all = pooled(trans_, everything);
  const Sums cis_all = cis_units_ > 0 ? pooled(cis_, everything) : trans_all;
  // An empty row borrows from the rows of the same span bins whose dihedral
  // bins lie within 1, 2 or 3 bins (the dihedral wraps around), and failing
  // that from the global mean of its kind.
  const auto estimate = [&](const std::vector<Sums>& rows, const Sums& fallback, int k) {
    if (rows[static_cast<std::size_t>(k)].count > 0) return rows[static_cast<std::size_t>(k)];
    const int ab = (k - 1) / dihedral_bins, c = (k - 1) % dihedral_bins;
    for (int w = 1; w <= 3; ++w) {
      const Sums near = pooled(rows, [&](int q) {
        if ((q - 1) / dihedral_bins != ab) return false;
        const int dc = std::abs((q - 1) % dihedral_bins - c);
        return std::min(dc, dihedral_bins - dc) <= w;
      });
      if (near.count > 0) return near;
    }
    return fallback;
  };
  const auto put = [](const Sums& use, int k, Table<2>& xn, Table<2>& xo, Table<2>& xh, Table<2>& xc) {
    const double cnt = static_cast<double>(use.count > 0 ? use.count : 1);
    Table<2>* tabs[4] = {&xn, &xo, &xh, &xc};
    for (int a = 0; a < 4; ++a)
      for (int c = 1; c <= 3; ++c) (*tabs[a])(c, k) = use.xyz[static_cast<std::size_t>(3 * a + c - 1)] / cnt;
  };
  for (int k = 1; k <= backbone_rows; ++k) {
    put(estimate(trans_, trans_all, k), k, t.xn, t.xo, t.xh, t.xc);
    put(estimate(cis_, cis_all, k), k, t.xn_cis, t.xo_cis, t.xh_cis, t.xc_cis);
  }
}

}  // namespace cg::test

namespace cg::test {

std::vector<std::string> backbone_training_files(const std::string& shared_dir) {
  std::vector<std::string> files;
  for (const char* id : {"1a0q", "1avg", "1dix", "1gdu", "1igy", "1kmk", "1o1z", "1r1j", "1tii", "2d0f", "2src",
                         "3ptb", "5h73", "4we2", "1gzm", "5eep", "1orc", "2igd", "2btv", "4jsv", "1a8o", "2hbb", "1yu8",
                         "3o5r", "1ejg"})
    files.push_back(shared_dir + "/structures/" + id + ".pdb");
  return files;
}

std::unique_ptr<EnergyTables> trained_backbone_tables(const std::vector<std::string>& paths,
                                                      BackboneRowStats* stats) {
  BackboneRowStats local;
  BackboneRowStats& s = stats ? *stats : local;
  for (const std::string& p : paths)
    for (const BackboneSegment& seg : read_backbone_segments(p)) s.add(seg);
  auto tables = std::make_unique<EnergyTables>();
  s.fill(*tables);
  return tables;
}

}  // namespace cg::test
