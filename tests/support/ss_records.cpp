/*
 * Derives a per-residue secondary-structure string from a PDB file's HELIX and SHEET records and
 * counts its agreement with an assigned string. recorded_ss reads the first model once, collecting
 * ranges and residue identities, then marks each range from its first to its last residue in file
 * order; compare_ss tallies residue by residue, and operator+= sums tallies across files.
 */
#include "support/ss_records.hpp"

#include <fstream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "core/residue.hpp"

namespace cg::test {

namespace {

struct ResidueId {
  char chain;
  int number;
  char insertion;
  bool operator==(const ResidueId&) const = default;
};

std::string columns(const std::string& line, int first, int last) {
  if (static_cast<int>(line.size()) < first) return std::string(last - first + 1, ' ');
  std::string s = line.substr(first - 1, last - first + 1);
  // Every result is exactly last-first+1 wide, padded with blanks, so a short line compares as
  // blanks rather than failing.
  s.resize(last - first + 1, ' ');
  return s;
}

int number(const std::string& field) {
  try {
    // A blank or non-numeric field reads as 0.
    return std::stoi(field);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::string recorded_ss(const std::string& pdb_path) {
  std::ifstream in(pdb_path);
  if (!in) throw std::runtime_error("cannot read " + pdb_path);
  std::vector<ResidueId> ids;
  struct Range {
    ResidueId from, to;
    char letter;
  };
  std::vector<Range> ranges;
  std::string current_key;
  for (std::string line; std::getline(in, line);) {
    // Dropping a trailing CR lets files with CRLF line ends match the same fields.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string head = columns(line, 1, 6);
    if (head == "HELIX ")
      ranges.push_back({{columns(line, 20, 20)[0], number(columns(line, 22, 25)), columns(line, 26, 26)[0]},
                        {columns(line, 32, 32)[0], number(columns(line, 34, 37)), columns(line, 38, 38)[0]},
                        'H'});
    if (head == "SHEET ")
      ranges.push_back({{columns(line, 22, 22)[0], number(columns(line, 23, 26)), columns(line, 27, 27)[0]},
                        {columns(line, 33, 33)[0], number(columns(line, 34, 37)), columns(line, 38, 38)[0]},
                        'E'});
    if (head == "ENDMDL") break;
    if (columns(line, 1, 4) != "ATOM") continue;
    const std::string res_name = columns(line, 18, 20);
    // An ACE cap is skipped only before the first residue is recorded.
    if (ids.empty() && res_name == "ACE") continue;
    // A hydrogen (H in column 14) neither starts a residue nor changes the current key.
    if (columns(line, 14, 14) == "H") continue;
    // Number, insertion code and residue type together identify a residue; a change in any of them
    // starts a new one.
    const std::string key = columns(line, 23, 27) + std::to_string(residue_type_code(res_name));
    if (ids.empty() || key != current_key) {
      ids.push_back({columns(line, 22, 22)[0], number(columns(line, 23, 26)), columns(line, 27, 27)[0]});
      current_key = key;
    }
  }
  std::string letters(ids.size(), '-');
  for (const Range& r : ranges) {
    // Residues from the first to the last of the range, in file order.
    bool inside = false;
    for (std::size_t k = 0; k < ids.size(); ++k) {
      // The range start must match chain, number and insertion exactly; a start never found marks
      // nothing, and an end never found marks through the last residue.
      if (ids[k] == r.from) inside = true;
      // A helix overwrites a strand letter but not the reverse, so a residue in both gets 'H'
      // whatever the record order.
      if (inside && (letters[k] == '-' || r.letter == 'H')) letters[k] = r.letter;
      if (inside && ids[k] == r.to) break;
    }
  }
  return letters;
}

SsAgreement& SsAgreement::operator+=(const SsAgreement& o) {
  residues += o.residues;
  helix_recorded += o.helix_recorded, helix_found += o.helix_found;
  helix_assigned += o.helix_assigned, helix_correct += o.helix_correct;
  strand_recorded += o.strand_recorded, strand_found += o.strand_found;
  strand_assigned += o.strand_assigned, strand_correct += o.strand_correct;
  same_state += o.same_state;
  return *this;
}

SsAgreement compare_ss(const std::string& recorded, const std::string& assigned) {
  // Both strings must have one letter per residue.
  if (recorded.size() != assigned.size()) throw std::invalid_argument("compare_ss: lengths differ");
  SsAgreement a;
  a.residues = static_cast<int>(recorded.size());
  for (std::size_t k = 0; k < recorded.size(); ++k) {
    const char r = recorded[k], s = assigned[k];
    a.helix_recorded += r == 'H';
    a.helix_found += r == 'H' && s == 'H';
    a.helix_assigned += s == 'H';
    a.helix_correct += s == 'H' && r == 'H';
    a.strand_recorded += r == 'E';
    // A recorded 'E' matches an assigned 'S'.
    a.strand_found += r == 'E' && s == 'S';
    a.strand_assigned += s == 'S';
    a.strand_correct += s == 'S' && r == 'E';
    // Only H-H, E-S and '-'-L pairs count; an E against L, for example, counts nowhere here.
    a.same_state += (r == 'H' && s == 'H') || (r == 'E' && s == 'S') || (r == '-' && s == 'L');
  }
  return a;
}

}  // namespace cg::test
