/*
 * Reads and writes the text form of a quality model, and turns a structure into the numbers that
 * model scores. parse_quality_model reads tab-separated lines into a QualityModel, sending each
 * coefficient through the table built by model_slots. format_quality_model walks the same table,
 * so the two agree on names and order. global_features summarises the whole structure: per-residue
 * term energies, secondary-structure fractions, compactness, contacts and composition.
 * predict_quality scores those features with regression trees when the model has any, else with a
 * linear score and a cubic calibration. local_features averages per-residue values over a window
 * inside each chain, and predict_local_quality weighs them into a score for each residue; both
 * pair scans go through for_near_pairs.
 */
#include "energy/quality.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/text_fields.hpp"
#include "geometry/primitives.hpp"
#include "params/loader.hpp"

namespace cg {
namespace {

constexpr double neighbour_cutoff = 10.0;  // A, C-alpha to C-alpha
constexpr double neighbour_scale = 10.0;   // neighbour counts are divided by this
constexpr double contact_cutoff = 8.0;     // A, C-alpha contacts of the global model
constexpr int long_range_separation = 12;  // residues apart for a long-range contact

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// The pair lists are read for pairs within neighbour_cutoff (10 A) and contact_cutoff (8 A), so
// their reach must cover both or the features would count too few pairs.
static_assert(ca_pair_reach >= 10.0, "the pair lists must hold every pair the features count");

// Calls visit(i, j, d) for every pair i < j of residues 1..n that may lie
// within ca_pair_reach, d their C-alpha distance, in order of i, then j:
// from the pair lists of `work` when they are complete (their distances
// stored), else every pair with its distance computed the same way.
template <class Visit>
void for_near_pairs(const Structure& residues, const WorkArrays* work, Visit&& visit) {
  const int n = residues.size();
  // The lists are used only when flagged complete and built for at least n residues. Otherwise
  // every pair is measured, which for n = 100 is 4950 distances.
  if (work && work->ca_pairs_complete && work->n >= n) {
    for (int i = 1; i <= n; ++i)
      for (const auto& e : work->ca_partners(i)) visit(i, e.col, e.value);
    return;
  }
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      visit(i, j, point_distance(residues(i).atom(slot_ca), residues(j).atom(slot_ca)));
}

// Every coefficient of the file: section, name and where it goes.
struct Slot {
  std::string section;
  std::string name;
  // Target of a plain coefficient; slot_value reads it only when array is none.
  double QualityModel::*field = nullptr;  // a single number, or
  enum class Array { none, global, local, calibration } array = Array::none;
  std::size_t index = 0;  // its place in the array
};

// The order of the slots fixes the order format_quality_model writes. The global weights follow
// global_feature_names, whose first 2 n_terms entries are term energies and their squares, which
// term_of_slot relies on.
std::vector<Slot> model_slots() {
  std::vector<Slot> slots;
  slots.push_back({"global", "intercept", &QualityModel::global_intercept});
  for (std::size_t k = 0; k < n_global_features; ++k)
    slots.push_back({"global", std::string(global_feature_names()[k]), nullptr, Slot::Array::global, k});
  for (std::size_t k = 0; k < 4; ++k)
    slots.push_back({"global", "calibration_" + std::to_string(k), nullptr, Slot::Array::calibration, k});
  slots.push_back({"local", "intercept", &QualityModel::local_intercept});
  for (std::size_t k = 0; k < n_local_features; ++k)
    slots.push_back({"local", std::string(local_feature_names()[k]), nullptr, Slot::Array::local, k});
  slots.push_back({"native", "mean_intercept", &QualityModel::native_mean_intercept});
  slots.push_back({"native", "mean_per_residue", &QualityModel::native_mean_per_residue});
  slots.push_back({"native", "sd_intercept", &QualityModel::native_sd_intercept});
  slots.push_back({"native", "sd_per_sqrt_residue", &QualityModel::native_sd_per_sqrt_residue});
  slots.push_back({"native", "sd_floor", &QualityModel::native_sd_floor});
  return slots;
}

// The term whose energy or square the slot weighs; none for other slots.
std::optional<std::size_t> term_of_slot(const Slot& s) {
  // Global weights 0..n_terms-1 belong to term energies and n_terms..2n_terms-1 to their squares,
  // so the modulus gives the term. If n_terms were 5, index 7 would be the square of term 2.
  if (s.array == Slot::Array::global && s.index < 2 * n_terms) return s.index % n_terms;
  if (s.array == Slot::Array::local && s.index < n_terms) return s.index;
  return std::nullopt;
}

double& slot_value(QualityModel& m, const Slot& s) {
  switch (s.array) {
    case Slot::Array::global: return m.global_weights[s.index];
    case Slot::Array::local: return m.local_weights[s.index];
    case Slot::Array::calibration: return m.calibration[s.index];
    case Slot::Array::none: break;
  }
  // Reached only for Array::none; model_slots sets field for every such slot.
  return m.*(s.field);
}

void append_number(std::string& out, double v) {
  char buf[32];
  // Seventeen significant digits are enough for any double to read back as the same value, so a
  // written model reloads unchanged.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}

using Fail = std::function<void(int, const std::string&)>;

// The fail given by parse_quality_model throws, so the 0.0 reaches only callers whose fail
// returns.
double parse_finite(const std::string& value, int line_no, const Fail& fail) {
  const std::optional<double> v = finite_number(value);
  if (!v) fail(line_no, "\"" + value + "\" is not a finite number");
  return v.value_or(0.0);
}

int parse_index(const std::string& value, int line_no, const Fail& fail) {
  char* stop = nullptr;
  errno = 0;
  const long v = std::strtol(value.c_str(), &stop, 10);
  // Rejects an empty field, trailing characters, strtol range errors and values outside
  // 0..1000000, for example "12x" or "-1".
  if (value.empty() || *stop != '\0' || errno != 0 || v < 0 || v > 1'000'000)
    fail(line_no, "\"" + value + "\" is not an index from 0 to 1000000");
  return static_cast<int>(v);
}

// One node line "tree T K FEATURE THRESHOLD LEFT RIGHT" or "tree T K leaf
// VALUE": T is the last tree or the next one, K the next node of tree T.
void read_tree_node(const std::string& line, int line_no, RegressionTrees& trees, const Fail& fail) {
  const std::vector<std::string> fields = tab_fields(line);
  // A leaf has exactly five fields with "leaf" as the fourth; every other node line must have
  // seven.
  const bool leaf = fields.size() == 5 && fields[3] == "leaf";
  if (!leaf && fields.size() != 7)
    fail(line_no, "a tree node is \"tree T K FEATURE THRESHOLD LEFT RIGHT\" or \"tree T K leaf VALUE\"");
  const int t = parse_index(fields[1], line_no, fail);
  const int k = parse_index(fields[2], line_no, fail);
  // A tree number equal to the count opens a new tree, and then t must name the last tree. With
  // two trees read, t = 2 starts a third, while t = 0 or t = 3 fails.
  if (t == static_cast<int>(trees.trees.size())) trees.trees.emplace_back();
  if (t != static_cast<int>(trees.trees.size()) - 1)
    fail(line_no, "tree " + std::to_string(t) + " out of order: trees are numbered 0, 1, 2 ... in turn");
  auto& tree = trees.trees.back();
  // Nodes must arrive numbered 0, 1, 2 ..., so a node's number is its index in the tree, which
  // LEFT and RIGHT refer to.
  if (k != static_cast<int>(tree.size()))
    fail(line_no, "node " + std::to_string(k) + " out of order: tree " + std::to_string(t) + " has " +
                      std::to_string(tree.size()) + " nodes before it");
  TreeNode node;
  if (leaf) {
    node.value = parse_finite(fields[4], line_no, fail);
  } else {
    const auto names = global_feature_names();
    // The feature is stored as its position in global_feature_names, the same index
    // global_features fills.
    const auto it = std::find(names.begin(), names.end(), fields[3]);
    if (it == names.end()) fail(line_no, "unknown feature \"" + fields[3] + "\"");
    node.feature = static_cast<int>(it - names.begin());
    node.threshold = parse_finite(fields[4], line_no, fail);
    // Children are only checked for range here; parse_quality_model passes each finished tree to
    // tree_fault.
    node.left = parse_index(fields[5], line_no, fail);
    node.right = parse_index(fields[6], line_no, fail);
  }
  tree.push_back(node);
}

}  // namespace

std::array<std::string_view, n_global_features> global_feature_names() {
  // Each term's square is named after the term: "pairwise_sq", ...
  static const std::array<std::string, n_terms> squares = [] {
    std::array<std::string, n_terms> out;
    for (std::size_t t = 0; t < n_terms; ++t) out[t] = std::string(term_names[t]) + "_sq";
    return out;
  }();
  // Index t-1 names type code t, matching the offsets where global_features adds residue
  // fractions.
  static constexpr std::array<std::string_view, 20> types = {
      "GLY", "ALA", "VAL", "ILE", "LEU", "SER", "THR", "ASP", "ASN", "GLU",
      "GLN", "LYS", "ARG", "CYS", "MET", "PHE", "TYR", "TRP", "HIS", "PRO"};
  std::array<std::string_view, n_global_features> names{};
  std::size_t k = 0;
  // The order is term energies, their squares, seven structure features, then the twenty type
  // names. global_features writes its values in this same order.
  for (std::size_t t = 0; t < n_terms; ++t) names[k++] = term_names[t];
  for (std::size_t t = 0; t < n_terms; ++t) names[k++] = squares[t];
  for (const std::string_view name : {"helix_fraction", "strand_fraction", "compactness", "log_length", "contacts",
                                      "long_contacts", "contact_order"})
    names[k++] = name;
  for (const std::string_view type : types) names[k++] = type;
  return names;
}

std::array<std::string_view, n_local_features> local_feature_names() {
  std::array<std::string_view, n_local_features> names{};
  for (std::size_t t = 0; t < n_terms; ++t) names[t] = term_names[t];
  names[n_terms] = "helix_fraction";
  names[n_terms + 1] = "strand_fraction";
  names[n_terms + 2] = "neighbours";
  names[n_terms + 3] = "global_quality";
  return names;
}

QualityModel parse_quality_model(std::string_view text, std::string_view label) {
  const std::vector<Slot> slots = model_slots();
  // Maps each (section, name) to its slot. seen marks slots already set, which catches duplicate
  // and missing coefficients.
  std::map<std::pair<std::string, std::string>, std::size_t> index;
  for (std::size_t k = 0; k < slots.size(); ++k) index[{slots[k].section, slots[k].name}] = k;
  std::vector<char> seen(slots.size(), 0);
  QualityModel model;
  const auto fail = [&](int line, const std::string& what) {
    throw TablesError(std::string(label) + ": line " + std::to_string(line) + ": " + what);
  };
  int line_no = 0;
  bool seen_base = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    // end + 1 skips the newline; after the last line it passes text.size(), which ends the loop.
    pos = end + 1;
    ++line_no;
    // Drops a carriage return so that files with CRLF line ends parse the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Tree lines are tested before the three-field form because they carry five or seven fields.
    if (line.compare(0, 5, "tree\t") == 0) {
      read_tree_node(line, line_no, model.global_trees, fail);
      continue;
    }
    if (line.compare(0, 11, "trees\tbase\t") == 0) {
      if (seen_base) fail(line_no, "\"trees base\" given twice");
      model.global_trees.base = parse_finite(line.substr(11), line_no, fail);
      seen_base = true;
      continue;
    }
    const std::size_t t1 = line.find('\t');
    const std::size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    // A line needs exactly two tabs: a missing second tab or a third tab fails, so a value cannot
    // contain a tab.
    if (t2 == std::string::npos || line.find('\t', t2 + 1) != std::string::npos)
      fail(line_no, "expected three tab-separated fields: section, name, value");
    const std::string section = line.substr(0, t1);
    const std::string name = line.substr(t1 + 1, t2 - t1 - 1);
    const std::string value = line.substr(t2 + 1);
    // half_window is not a slot, so it skips the map and the missing-coefficient check. When it is
    // absent, the model keeps the value a fresh QualityModel holds.
    if (section == "local" && name == "half_window") {
      char* stop = nullptr;
      errno = 0;
      const long w = std::strtol(value.c_str(), &stop, 10);
      if (value.empty() || *stop != '\0' || errno != 0 || w < 0 || w > 50)
        fail(line_no, "half_window must be a whole number from 0 to 50, not \"" + value + "\"");
      model.local_half_window = static_cast<int>(w);
      continue;
    }
    const auto it = index.find({section, name});
    if (it == index.end()) fail(line_no, "unknown coefficient \"" + section + " " + name + "\"");
    if (seen[it->second]) fail(line_no, "\"" + section + " " + name + "\" given twice");
    slot_value(model, slots[it->second]) = parse_finite(value, line_no, fail);
    seen[it->second] = 1;
  }
  // A term's three coefficients (global <term>, global <term>_sq, local
  // <term>) come all together or not at all: a model fitted before a term was
  // added leaves it out and does not use it (weights 0). Every other
  // coefficient is required.
  std::array<int, n_terms> term_seen{};
  for (std::size_t k = 0; k < slots.size(); ++k)
    if (const std::optional<std::size_t> t = term_of_slot(slots[k])) term_seen[*t] += seen[k];
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (seen[k]) continue;
    const std::optional<std::size_t> t = term_of_slot(slots[k]);
    // Example: if only global pairwise and pairwise_sq are given, term_seen is 2, so the missing
    // local pairwise throws with the all-or-nothing note.
    if (t && term_seen[*t] == 0) continue;
    throw TablesError(std::string(label) + ": coefficient \"" + slots[k].section + " " + slots[k].name +
                      "\" missing" +
                      (t ? std::string(" (a term's three coefficients come all together or not at all)") : ""));
  }
  // native_sd floors its result at sd_floor and native_z divides by it, so a positive floor keeps
  // that divisor above zero.
  if (!(model.native_sd_floor > 0.0)) throw TablesError(std::string(label) + ": native sd_floor must be positive");
  // Trees and their base must come together: a base with no trees, or trees with no base, fails.
  if (seen_base != !model.global_trees.empty())
    throw TablesError(std::string(label) + ": trees need \"trees base\" and it needs trees");
  for (std::size_t t = 0; t < model.global_trees.trees.size(); ++t) {
    const std::string fault = tree_fault(model.global_trees.trees[t], n_global_features);
    if (!fault.empty()) throw TablesError(std::string(label) + ": tree " + std::to_string(t) + ": " + fault);
  }
  return model;
}

QualityModel load_quality_model(std::string_view dir) {
  const ParameterFileText file = read_directory_file(dir, quality_model_file);
  return parse_quality_model(file.text, file.label);
}

std::string format_quality_model(const QualityModel& model, const std::vector<std::string>& comment) {
  std::string out;
  for (const std::string& c : comment) out += "# " + c + "\n";
  // slot_value needs a non-const model, hence the copy. Every slot is written, including weights
  // of terms a model left out, so the output always has all three coefficients of each term.
  QualityModel copy = model;
  for (const Slot& s : model_slots()) {
    out += s.section + "\t" + s.name + "\t";
    append_number(out, slot_value(copy, s));
    out += '\n';
  }
  out += "local\thalf_window\t" + std::to_string(model.local_half_window) + "\n";
  if (model.global_trees.empty()) return out;
  out += "trees\tbase\t";
  append_number(out, model.global_trees.base);
  out += '\n';
  const auto names = global_feature_names();
  // Nodes are written tree by tree in index order, which read_tree_node requires, so the text
  // parses back into the same trees.
  for (std::size_t t = 0; t < model.global_trees.trees.size(); ++t) {
    const auto& tree = model.global_trees.trees[t];
    for (std::size_t k = 0; k < tree.size(); ++k) {
      for (const std::string& field : {std::string("tree"), std::to_string(t), std::to_string(k)}) {
        out += field;
        out += '\t';
      }
      // A negative feature marks a leaf, written in the five-field form; other nodes use seven
      // fields with the feature's name.
      if (tree[k].feature < 0) {
        out += "leaf\t";
        append_number(out, tree[k].value);
      } else {
        out += names[static_cast<std::size_t>(tree[k].feature)];
        out += '\t';
        append_number(out, tree[k].threshold);
        for (const int child : {tree[k].left, tree[k].right}) {
          out += '\t';
          out += std::to_string(child);
        }
      }
      out += '\n';
    }
  }
  return out;
}

std::array<double, n_global_features> global_features(const Structure& residues, const TermEnergies& terms,
                                                      const WorkArrays* work) {
  std::array<double, n_global_features> f{};
  const int n = residues.size();
  // An empty structure gets all-zero features rather than divisions by zero.
  if (n == 0) return f;
  const double dn = static_cast<double>(n);
  for (std::size_t t = 0; t < n_terms; ++t) {
    // Energies are taken per residue so that structures of different lengths compare. The square
    // lets the linear score bend: a per-residue energy of -2 gives 4.
    f[t] = terms.energy[t] / dn;
    f[n_terms + t] = f[t] * f[t];
  }
  int helix = 0, strand = 0;
  Vec3 centre{0, 0, 0};
  for (const Residue& r : residues) {
    helix += r.ss == 'H';
    strand += r.ss == 'S';
    for (int c = 0; c < 3; ++c) centre[c] += r.atom(slot_ca)[c];
  }
  for (int c = 0; c < 3; ++c) centre[c] /= dn;
  double squares = 0.0;
  for (const Residue& r : residues)
    for (int c = 0; c < 3; ++c) {
      const double d = r.atom(slot_ca)[c] - centre[c];
      squares += d * d;
    }
  std::size_t k = 2 * n_terms;
  f[k++] = helix / dn;
  f[k++] = strand / dn;
  // Radius of gyration of the C-alpha atoms divided by n^0.38. For n = 100 the divisor is about
  // 5.75, so a radius of 14 A gives about 2.43.
  f[k++] = std::sqrt(squares / dn) / std::pow(dn, 0.38);
  f[k++] = std::log(dn);
  // Contacts: C-alpha pairs within 8 A, three or more apart in sequence.
  long near = 0, far = 0;
  double separation = 0.0;
  for_near_pairs(residues, work, [&](int i, int j, double d) {
    // !(d < cutoff) also drops a distance that is not a number. Example with n = 50 and contacts
    // at separations 4 and 20: contacts 2/50 = 0.04, long_contacts 1/50 = 0.02, contact_order
    // (24/2)/50 = 0.24.
    if (j < i + 3 || !(d < contact_cutoff)) return;
    ++near;
    far += j - i >= long_range_separation;
    separation += j - i;
  });
  f[k++] = static_cast<double>(near) / dn;
  f[k++] = static_cast<double>(far) / dn;
  f[k++] = near ? separation / static_cast<double>(near) / dn : 0.0;
  for (const Residue& r : residues)
    if (r.type >= 1 && r.type <= 20) f[k + static_cast<std::size_t>(r.type - 1)] += 1.0 / dn;
  return f;
}

double linear_quality_score(const QualityModel& model, const std::array<double, n_global_features>& features) {
  double p = model.global_intercept;
  for (std::size_t k = 0; k < n_global_features; ++k) p += model.global_weights[k] * features[k];
  return p;
}

double predict_linear_quality(const QualityModel& model, const std::array<double, n_global_features>& features) {
  const double p = linear_quality_score(model, features);
  const auto& c = model.calibration;
  // Cubic calibration in Horner form, clamped to 0..1. With c = {0.1, 0.5, 0, 0} and p = 1.2 the
  // result is 0.7.
  return clamp01(c[0] + p * (c[1] + p * (c[2] + p * c[3])));
}

double predict_quality(const QualityModel& model, const std::array<double, n_global_features>& features) {
  if (model.global_trees.empty()) return predict_linear_quality(model, features);
  // Tree output is clamped the same way, so both paths return a value in 0..1.
  return clamp01(predict_trees(model.global_trees, features));
}

double native_mean(const QualityModel& model, int n) {
  return model.native_mean_intercept + model.native_mean_per_residue * static_cast<double>(n);
}

double native_sd(const QualityModel& model, int n) {
  // Grows with the square root of length, then is floored. An intercept of 2, 0.5 per root residue
  // and n = 100 give 7.
  const double sd = model.native_sd_intercept + model.native_sd_per_sqrt_residue * std::sqrt(static_cast<double>(n));
  return std::max(sd, model.native_sd_floor);
}

double native_z(const QualityModel& model, double total, int n) {
  return (total - native_mean(model, n)) / native_sd(model, n);
}

std::vector<std::array<double, n_local_features>> local_features(const Structure& residues,
                                                                 const ResidueShares& shares,
                                                                 const std::vector<int>& chain, int half_window,
                                                                 double quality, const WorkArrays* work) {
  const int n = residues.size();
  std::vector<std::array<double, n_local_features>> own(static_cast<std::size_t>(n));
  // Neighbours: each pair once, counted for both residues.
  std::vector<int> neighbours(static_cast<std::size_t>(n), 0);
  for_near_pairs(residues, work, [&](int i, int j, double d) {
    // Each pair within 10 A adds one to both residues, so a residue's count covers partners on
    // either side.
    if (!(d < neighbour_cutoff)) return;
    ++neighbours[static_cast<std::size_t>(i - 1)];
    ++neighbours[static_cast<std::size_t>(j - 1)];
  });
  // Each residue's own values: shares, helix, strand, neighbours.
  for (int i = 1; i <= n; ++i) {
    auto& f = own[static_cast<std::size_t>(i - 1)];
    const auto& s = shares.of(i);
    for (std::size_t t = 0; t < n_terms; ++t) f[t] = s[t];
    f[n_terms] = residues(i).ss == 'H' ? 1.0 : 0.0;
    f[n_terms + 1] = residues(i).ss == 'S' ? 1.0 : 0.0;
    f[n_terms + 2] = neighbours[static_cast<std::size_t>(i - 1)] / neighbour_scale;
  }
  // Window means within each run of one chain number: a running sum that
  // takes in the residue entering the window and drops the one leaving it.
  std::vector<std::array<double, n_local_features>> out(static_cast<std::size_t>(n));
  // An empty chain vector puts every residue in chain 0, giving one run. Otherwise the vector
  // needs n entries, indexed by residue - 1.
  const auto chain_of = [&](int i) { return chain.empty() ? 0 : chain[static_cast<std::size_t>(i - 1)]; };
  for (int first = 1; first <= n;) {
    int last = first;
    while (last < n && chain_of(last + 1) == chain_of(first)) ++last;
    // Only the first n_terms + 3 features are averaged; the last slot holds the global quality,
    // set directly.
    std::array<double, n_terms + 3> sum{};
    int lo = first, hi = first - 1;  // the window summed: lo..hi
    for (int i = first; i <= last; ++i) {
      // The window is max(first, i - w) .. min(last, i + w), so it never crosses a run boundary.
      // own[hi] is residue hi + 1, added as hi grows; own[lo - 1] is residue lo, removed as lo
      // grows. For a run 1..10 with w = 2, i = 1 sums 1..3 (count 3) and i = 5 sums 3..7 (count
      // 5).
      for (; hi < std::min(last, i + half_window); ++hi) {
        const auto& o = own[static_cast<std::size_t>(hi)];  // residue hi + 1
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += o[k];
      }
      for (; lo < std::max(first, i - half_window); ++lo) {
        const auto& o = own[static_cast<std::size_t>(lo - 1)];
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] -= o[k];
      }
      auto& f = out[static_cast<std::size_t>(i - 1)];
      const double count = hi - lo + 1;
      for (std::size_t k = 0; k < sum.size(); ++k) f[k] = sum[k] / count;
      f[n_terms + 3] = quality;
    }
    first = last + 1;
  }
  return out;
}

std::vector<double> predict_local_quality(const QualityModel& model, const Structure& residues,
                                          const ResidueShares& shares, const std::vector<int>& chain,
                                          double quality, const WorkArrays* work) {
  const auto features = local_features(residues, shares, chain, model.local_half_window, quality, work);
  std::vector<double> out(features.size());
  for (std::size_t i = 0; i < features.size(); ++i) {
    double q = model.local_intercept;
    for (std::size_t k = 0; k < n_local_features; ++k) q += model.local_weights[k] * features[i][k];
    // Each residue's score is the local intercept plus its weighted window features, clamped to
    // 0..1.
    out[i] = clamp01(q);
  }
  return out;
}

}  // namespace cg
