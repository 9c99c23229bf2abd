/*
 * Builds the per-residue energy profiles of cgtool profile. windowed_energy smooths weighted_total
 * within each run of equal chain. profile_positions maps a model's residues onto the reference's,
 * by chain and number or else by order. placed_profile and profile_difference turn these into
 * arrays along the reference, NaN where nothing is placed, and worse_stretches finds runs of the
 * difference above a threshold. cgtool_profile scores each file into a track and hands all tracks
 * to profile_svg.
 */
#include "toolkit/energy_profile.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "core/errors.hpp"
#include "driver/score_run.hpp"

namespace cg {
namespace {
std::string residue_key(const ResidueRow& r) { return r.chain + '\t' + r.number; }

}  // namespace

// A chain is a run of equal chain values in row order. Example: window 9 gives half 4, so the
// first residue of a six-residue chain averages rows 0 to 4, which is five values; an even window
// of 8 also gives half 4.
std::vector<double> windowed_energy(const std::vector<ResidueRow>& residues, int window) {
  const int half = window / 2;
  const int n = static_cast<int>(residues.size());
  std::vector<double> out(residues.size(), 0.0);
  int chain_start = 0;
  while (chain_start < n) {
    int chain_end = chain_start;
    while (chain_end < n && residues[chain_end].chain == residues[chain_start].chain) ++chain_end;
    for (int i = chain_start; i < chain_end; ++i) {
      const int lo = std::max(chain_start, i - half), hi = std::min(chain_end - 1, i + half);
      double sum = 0.0;
      for (int k = lo; k <= hi; ++k) sum += residues[k].weighted_total;
      out[i] = sum / (hi - lo + 1);
    }
    chain_start = chain_end;
  }
  return out;
}

std::vector<int> profile_positions(const ProfileTrack& first, const ProfileTrack& track) {
  std::map<std::string, int> at;
  // emplace keeps the first reference residue when a chain and number key repeats.
  for (std::size_t i = 0; i < first.residues.size(); ++i) at.emplace(residue_key(first.residues[i]), static_cast<int>(i));
  std::vector<int> pos(track.residues.size(), -1);
  std::size_t matched = 0;
  for (std::size_t i = 0; i < track.residues.size(); ++i) {
    const auto it = at.find(residue_key(track.residues[i]));
    if (it != at.end()) {
      pos[i] = it->second;
      ++matched;
    }
  }
  // The fallback applies when fewer than half match: 4 matches out of 10 give 8 < 10, so position
  // i maps to i. Exactly half keeps the key matches, and an empty track keeps an empty result.
  if (2 * matched < track.residues.size())
    for (std::size_t i = 0; i < pos.size(); ++i)
      pos[i] = i < first.residues.size() ? static_cast<int>(i) : -1;
  return pos;
}

std::vector<double> placed_profile(const ProfileTrack& reference, const ProfileTrack& track, int window) {
  const std::vector<double> smooth = windowed_energy(track.residues, window);
  const std::vector<int> pos = profile_positions(reference, track);
  std::vector<double> at(reference.residues.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < pos.size(); ++i)
    if (pos[i] >= 0) at[static_cast<std::size_t>(pos[i])] = smooth[i];
  return at;
}

std::vector<double> profile_difference(const ProfileTrack& reference, const ProfileTrack& model, int window) {
  const std::vector<double> ref = windowed_energy(reference.residues, window);
  std::vector<double> d = placed_profile(reference, model, window);
  for (std::size_t p = 0; p < d.size(); ++p) d[p] -= ref[p];  // NaN stays NaN
  return d;
}

std::vector<WorseStretch> worse_stretches(const std::vector<double>& difference,
                                          const std::vector<ResidueRow>& reference, double worse_by,
                                          int min_residues) {
  std::vector<WorseStretch> out;
  const int n = static_cast<int>(difference.size());
  int p = 0;
  while (p < n) {
    // NaN fails this test and the one below, so it is skipped and also ends a stretch.
    if (!(difference[p] > worse_by)) {
      ++p;
      continue;
    }
    WorseStretch w{p, p, difference[p]};
    // Example with worse_by 2 and min_residues 3 on one chain: 3, 2.5, 1, 4, 5, 6 gives a run
    // 0..1, which is too short, and a run 3..5 with peak 6.
    while (w.last + 1 < n && difference[w.last + 1] > worse_by && reference[w.last + 1].chain == reference[p].chain) {
      ++w.last;
      w.peak = std::max(w.peak, difference[w.last]);
    }
    if (w.last - w.first + 1 >= min_residues) out.push_back(w);
    p = w.last + 1;
  }
  return out;
}

void cgtool_profile(const ProfileRequest& request, std::ostream& out, std::ostream& err) {
  std::optional<EnergyTables> tables_read;
  try {
    // Failures while loading the tables or the quality model are rethrown as TablesError with the
    // same message.
    tables_read.emplace(load_tables(request.tables));
  } catch (const InputError& e) {
    throw TablesError(e.what());
  }
  const EnergyTables& tables = *tables_read;
  // The likely-wrong bands need the quality model; without it the plot is
  // drawn without them.
  std::optional<QualityModel> quality;
  try {
    quality = load_quality_model_beside(request.tables, false);
  } catch (const InputError& e) {
    throw TablesError(e.what());
  }
  const Weights weights;
  ScoringScratch scratch;
  std::vector<ProfileTrack> tracks;
  for (std::size_t f = 0; f < request.files.size(); ++f) {
    const std::string& file = request.files[f];
    ProfileTrack track;
    track.label = f < request.labels.size() ? request.labels[f] : std::filesystem::path(file).filename().string();
    // One Weights and one ScoringScratch serve every file, and the residue rows land in
    // track.residues.
    const std::vector<ResultRow> rows =
        score_file_rows(file, {.tables = tables, .weights = weights, .quality = quality ? &*quality : nullptr},
                        ReadChoice{}, scratch, err, &track.residues);
    const ResultRow& row = rows.at(0);
    if (row.status != RowStatus::ok)
      throw InputError(row.status == RowStatus::failed ? row.reason : file + ": not scored: " + row.reason);
    out << track.label << '\t' << row.residues << '\t' << row.total << '\n';
    tracks.push_back(std::move(track));
  }
  const std::string text = profile_svg(tracks, request.window, request.title, request.worse_by);
  // The SVG is opened only after every file is scored, so a failure above leaves svg_out as it
  // was; trunc replaces any earlier content.
  std::ofstream svg(request.svg_out, std::ios::binary | std::ios::trunc);
  if (!svg) throw InputError(request.svg_out + ": cannot be created");
  svg << text;
  if (!svg.flush()) throw InputError(request.svg_out + ": could not be written");
}

}  // namespace cg
