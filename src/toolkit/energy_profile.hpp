// energy_profile: the per-residue energy of one or more structures of the
// same protein along the sequence, smoothed over a window, drawn as an SVG
// plot with a zero line, a secondary-structure track per structure, chain
// boundaries and a legend (cgtool profile).
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "driver/residue_rows.hpp"
#include "driver/table_location.hpp"

namespace cg {

// Largest window accepted; wider would flatten any protein to one number.
inline constexpr int max_profile_window = 101;

// One structure of the plot: its legend label and its residue rows (one
// structure, chain order).
struct ProfileTrack {
  std::string label;
  std::vector<ResidueRow> residues;
};

// The mean weighted_total over the residues at most window / 2 away in the
// same chain (fewer at a chain's ends), for every residue. window is odd.
std::vector<double> windowed_energy(const std::vector<ResidueRow>& residues, int window);

// Position of every residue of `track` along the first track's residues
// (0-based), matched by chain and author number; -1 where the first track
// has no such residue. When fewer than half of the residues match (the
// model is numbered otherwise), residues are matched by order instead.
std::vector<int> profile_positions(const ProfileTrack& first, const ProfileTrack& track);

// The SVG document of the plot.
std::string profile_svg(const std::vector<ProfileTrack>& tracks, int window, const std::string& title);

struct ProfileRequest {
  std::vector<std::string> files;   // structures of one protein, the first one the reference
  std::vector<std::string> labels;  // legend labels, by file; missing ones are the file names
  int window = 9;
  std::string svg_out;
  std::string title;     // empty: a title naming the window
  DataDirChoice tables;  // the parameter directory (driver/table_location.hpp)
};

// Scores the first model of every file (chains joined) with per-residue
// shares, writes the plot to request.svg_out and one line per structure to
// `out` (label, residues, total). Throws InputError naming the file when a
// file cannot be read or scored, or the plot cannot be written; TablesError
// when the tables cannot be loaded.
void cgtool_profile(const ProfileRequest& request, std::ostream& out, std::ostream& err);

}  // namespace cg
