/*
 * Reads the first model of a PDB file into per-residue atom records, cuts them into stretches of
 * complete, bonded backbone marked with the file's HELIX and SHEET ranges, and trains backbone
 * tables from such stretches. read_backbone_segments makes one pass that collects residues and
 * ranges, then splits the residues: a residue lacking N, CA, C or O, a change of chain, or a C-N
 * gap over 2.0 A ends a stretch, and stretches under three residues are dropped.
 * trained_backbone_tables turns each segment into a Chain for the trainer's sample collection and
 * fills new tables with per-row means.
 */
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
#include "train/chain.hpp"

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
      // A line too short to reach the chain column gives a blank chain; only the chain of the
      // range's first residue is kept, and it is used for both ends.
      ResidueRange h{line.size() >= chain_col ? line[chain_col - 1] : ' ', 0, 0};
      read_int(line, first_col, 4, h.first);
      read_int(line, last_col, 4, h.last);
      return h;
    };
    // HELIX holds its chain in column 20 and its residue numbers from columns 22 and 34; SHEET
    // holds its chain in column 22 and its numbers from columns 23 and 34.
    if (rec == "HELIX ") helices.push_back(range(20, 22, 34));
    if (rec == "SHEET ") strands.push_back(range(22, 23, 34));
    // The z field ends at column 54, so shorter ATOM lines are skipped.
    if (rec != "ATOM  " || line.size() < 54) continue;
    const char alt = line[16];
    // Only blank or 'A' alternate locations are read; with the r.has(k) check below, the first
    // copy of an atom wins.
    if (alt != ' ' && alt != 'A') continue;
    const char chain = line[21], icode = line[26];
    std::int32_t seq = 0;
    read_int(line, 23, 4, seq);
    // A new residue starts whenever chain, number or insertion code differs from the previous
    // atom's, so a number that reappears later in the file makes a second entry.
    if (parsed.empty() || parsed.back().chain != chain || parsed.back().seq != seq || parsed.back().icode != icode) {
      ParsedResidue p{chain, seq, icode, {}};
      p.record.type = residue_type_code(column_field(line, 18, 3));
      // Every slot starts as missing, so slots the file never fills stay missing.
      for (int k = 1; k <= max_slots; ++k) p.record.atom(k) = {missing, missing, missing};
      parsed.push_back(p);
    }
    Residue& r = parsed.back().record;
    const int k = slot_of(column_field(line, 14, 3), r.type);
    // Slot 0 means the atom name has no slot for this residue type.
    if (k == 0 || r.has(k)) continue;
    Vec3 x{};
    read_real(line, 31, 8, 3, x[0]);
    read_real(line, 39, 8, 3, x[1]);
    read_real(line, 47, 8, 3, x[2]);
    r.atom(k) = x;
  }

  std::vector<BackboneSegment> segments;
  std::vector<const ParsedResidue*> run;
  // Emits the current run as a segment only when it holds three or more residues; the run is
  // cleared either way.
  const auto flush = [&] {
    if (run.size() >= 3) {
      BackboneSegment s;
      s.chain = run.front()->chain;
      s.n = static_cast<int>(run.size());
      s.residues = Structure(s.n);
      for (int i = 1; i <= s.n; ++i) {
        const ParsedResidue& p = *run[static_cast<std::size_t>(i - 1)];
        s.residues(i) = p.record;
        // Membership compares chain and number only, so residue 27A counts as inside a range from
        // 20 to 30.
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
    // A C(i)-N(i+1) distance of 1.33 keeps the run going; 2.5 ends it and starts a new run at this
    // residue.
    if (!run.empty() && (run.back()->chain != p.chain ||
                         point_distance(run.back()->record.atom(slot_c), p.record.atom(slot_n)) > peptide_bond_max))
      flush();
    run.push_back(&p);
  }
  // Emits the last run, which no break has flushed.
  flush();
  return segments;
}

}  // namespace cg::test

namespace cg::test {

// The paths are built, not checked; a missing file reaches read_backbone_segments as a stream that
// fails to open.
std::vector<std::string> backbone_training_files(const std::string& shared_dir) {
  std::vector<std::string> files;
  for (const char* id : {"1a0q", "1avg", "1dix", "1gdu", "1igy", "1kmk", "1o1z", "1r1j", "1tii", "2d0f", "2src",
                         "3ptb", "5h73", "4we2", "1gzm", "5eep", "1orc", "2igd", "2btv", "4jsv", "1a8o", "2hbb", "1yu8",
                         "3o5r", "1ejg"})
    files.push_back(shared_dir + "/structures/" + id + ".pdb");
  return files;
}

std::unique_ptr<EnergyTables> trained_backbone_tables(const std::vector<std::string>& paths,
                                                      BackboneSamples* samples) {
  BackboneSamples local;
  // Samples go to the caller's object when one is given, else to a local one.
  BackboneSamples& all = samples ? *samples : local;
  for (const std::string& p : paths)
    for (const BackboneSegment& seg : read_backbone_segments(p)) {
      Chain chain;
      chain.name = p;
      for (int i = 1; i <= seg.n; ++i) {
        const Residue& r = seg.residues(i);
        chain.type.push_back(r.type);
        chain.n.push_back(r.atom(slot_n));
        chain.ca.push_back(r.atom(slot_ca));
        chain.c.push_back(r.atom(slot_c));
        chain.o.push_back(r.atom(slot_o));
        // A glycine's CB is stored as missing whatever the file held.
        chain.cb.push_back(r.type == type_gly ? Vec3{missing, missing, missing} : r.atom(slot_cb));
      }
      collect_backbone_samples(chain, all);
    }
  // The backbone tables are written by fill_backbone_tables into a default-constructed
  // EnergyTables.
  auto tables = std::make_unique<EnergyTables>();
  fill_backbone_tables(all, RowStatistic::mean, *tables);
  return tables;
}

}  // namespace cg::test
