/*
 * Checks a structure before it is scored. calpha_trace_fault collects each present CA with its
 * residue index, stops at the first CA beyond the field's reach, then counts CAs against the
 * minimum, then sorts to find two CAs at one point. atom_coordinate_fault instead holds every
 * present atom to the narrower PDB range. The name helpers count bytes below 32 and 127 as control
 * bytes.
 */
#include "io/input_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace cg {
namespace {

std::string residue_label(const Structure& r, int i) {
  return "residue " + std::to_string(i) + " (" + std::string(residue_name(r(i).type)) + ")";
}

std::string coordinate_text(double v) {
  char buf[32];
  // Ten significant digits, so a value just past a limit, such as 9999.9995, prints as itself
  // rather than rounded onto the limit.
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The first coordinate of `x` outside the PDB range, as a message part.
std::string coordinate_fault(const Vec3& x) {
  for (double v : x)
    if (!is_pdb_coordinate(v))
      return "coordinate " + coordinate_text(v) + " outside the PDB range " +
             coordinate_text(lowest_pdb_coordinate) + " to " + coordinate_text(highest_pdb_coordinate);
  return {};
}

// The first coordinate of `x` beyond the field's reach, as a message part.
std::string field_coordinate_fault(const Vec3& x) {
  // Only the field's reach is checked here: a CA at 10002.30 passes, though atom_coordinate_fault
  // would reject that atom.
  for (double v : x)
    if (!is_field_coordinate(v))
      return "coordinate " + coordinate_text(v) + " beyond what the coordinate field holds (" +
             coordinate_text(widest_field_coordinate) + ")";
  return {};
}

}  // namespace

bool is_field_coordinate(double v) { return std::fabs(v) <= widest_field_coordinate; }

bool is_pdb_coordinate(double v) {
  return v >= lowest_pdb_coordinate && v <= highest_pdb_coordinate;  // false for NaN
}

std::string calpha_trace_fault(const Structure& residues, int min_with_ca) {
  const int n = residues.size();
  // Positions of the CA atoms present; a residue without one is scored as a
  // gap (a chain break) as long as enough others have theirs.
  std::vector<std::pair<Vec3, int>> positions;
  // Clamping keeps a negative size from becoming a huge unsigned reserve.
  positions.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 1; i <= n; ++i) {
    if (!residues(i).has(slot_ca)) continue;
    const std::string fault = field_coordinate_fault(residues(i).atom(slot_ca));
    if (!fault.empty()) return "CA of " + residue_label(residues, i) + ": " + fault;
    positions.emplace_back(residues(i).atom(slot_ca), i);
  }
  // With a minimum of 3, two CAs among five residues give "2 of 5 residues have a CA atom, at
  // least 3 needed".
  if (static_cast<int>(positions.size()) < min_with_ca)
    return std::to_string(positions.size()) + " of " + std::to_string(n) +
           " residues have a CA atom, at least " + std::to_string(min_with_ca) + " needed";
  // Coincident atoms: sorted positions put equal ones side by side.
  std::sort(positions.begin(), positions.end());
  // Pairs sort by position, then by residue index, so equal points sit side by side. Only the
  // first equal pair is reported, smaller index first: residues 7 and 3 at one point read
  // "residues 3 and 7".
  for (std::size_t k = 1; k < positions.size(); ++k)
    if (positions[k].first == positions[k - 1].first) {
      const int a = std::min(positions[k].second, positions[k - 1].second);
      const int b = std::max(positions[k].second, positions[k - 1].second);
      return "CA atoms of residues " + std::to_string(a) + " and " + std::to_string(b) +
             " at the same point";
    }
  return {};
}

std::string atom_coordinate_fault(const Structure& residues) {
  const int n = residues.size();
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= max_slots; ++k) {
      if (!residues(i).has(k)) continue;
      const std::string fault = coordinate_fault(residues(i).atom(k));
      if (!fault.empty()) {
        std::string atom(slot_atom_name(k, residues(i).type));
        // Drops the padding after the name: " CA " becomes " CA", and an all-blank name becomes
        // empty.
        atom.erase(atom.find_last_not_of(' ') + 1);
        return "atom " + atom + " of " + residue_label(residues, i) + ": " + fault;
      }
    }
  return {};
}

bool has_control_byte(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
  });
}

std::string printable_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      char buf[8];
      // Byte 9 becomes "\x09"; the eight-byte buffer holds the four characters and the NUL.
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace cg
