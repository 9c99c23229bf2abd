// energy_profile: the per-residue energy of one or more structures of the
// same protein along the sequence, smoothed over a window, drawn as an SVG
// figure (cgtool profile): the profiles with the reference on top, a second
// panel with each model minus the reference and the stretches where a model
// is worse shaded, a secondary-structure track per structure, chain
// boundaries and a legend with the full names.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "driver/residue_rows.hpp"
#include "driver/table_location.hpp"

namespace cg {

// Largest window accepted; wider would flatten any protein to one number.
inline constexpr int max_profile_window = 101;

// A model is shaded as worse where its window mean lies more than this many
// energy units above the reference's over at least worse_min_residues
// residues in a row. Two NMR models of one protein (1d3z, window of 9) differ
// by more than 0.5 at a third of the residues and by more than 2 at a few:
// 2 leaves that spread unshaded and marks what a misplaced stretch costs
// (tens of residues at 3 to 10 units in a perturbed decoy).
inline constexpr double default_worse_by = 2.0;
inline constexpr int worse_min_residues = 3;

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

// The window means of `track` at the reference's positions (NaN where it
// has no residue placed).
std::vector<double> placed_profile(const ProfileTrack& reference, const ProfileTrack& track, int window);

// Model minus reference of the window means, at each residue of the
// reference (NaN where the model has no residue placed there).
std::vector<double> profile_difference(const ProfileTrack& reference, const ProfileTrack& model, int window);

// A run of reference residues (0-based positions, inclusive) where the
// model is worse, with the largest difference in it.
struct WorseStretch {
  int first = 0;
  int last = 0;
  double peak = 0.0;
};

// The stretches of `difference` (along `reference`'s residues) above
// `worse_by` for at least `min_residues` residues in a row, within one chain.
std::vector<WorseStretch> worse_stretches(const std::vector<double>& difference,
                                          const std::vector<ResidueRow>& reference, double worse_by,
                                          int min_residues = worse_min_residues);

// The SVG document of the plot; the first track is the reference.
std::string profile_svg(const std::vector<ProfileTrack>& tracks, int window, const std::string& title,
                        double worse_by = default_worse_by);

struct ProfileRequest {
  std::vector<std::string> files;   // structures of one protein, the first one the reference
  std::vector<std::string> labels;  // legend labels, by file; missing ones are the file names
  int window = 9;
  std::string svg_out;
  std::string title;     // empty: a title naming the window
  double worse_by = default_worse_by;  // shading threshold of the difference panel
  DataDirChoice tables;  // the parameter directory (driver/table_location.hpp)
};

// Scores the first model of every file (chains joined) with per-residue
// shares, writes the plot to request.svg_out and one line per structure to
// `out` (label, residues, total). Throws InputError naming the file when a
// file cannot be read or scored, or the plot cannot be written; TablesError
// when the tables cannot be loaded.
void cgtool_profile(const ProfileRequest& request, std::ostream& out, std::ostream& err);

}  // namespace cg
