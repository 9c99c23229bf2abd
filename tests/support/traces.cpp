/*
 * Builds ideal C-alpha traces from closed formulas and wraps any trace into a Structure in which
 * only the C-alphas are placed.
 */
#include "support/traces.hpp"

#include <cmath>
#include <string>

namespace cg::test {

std::vector<Vec3> alpha_helix_trace(int n) {
  std::vector<Vec3> ca;
  const double step = 100.0 * 3.141592653589793 / 180.0;
  for (int i = 0; i < n; ++i) ca.push_back({2.3 * std::cos(step * i), 2.3 * std::sin(step * i), 1.5 * i});
  return ca;
}

std::vector<Vec3> strand_trace(int n) {
  std::vector<Vec3> ca;
  for (int i = 0; i < n; ++i) ca.push_back({3.3 * i, (i % 2 == 0) ? 0.95 : -0.95, 0.0});
  return ca;
}

Structure residues_from_trace(const std::vector<Vec3>& ca, std::string_view types) {
  Structure residues(static_cast<int>(ca.size()));
  for (std::size_t i = 0; i < ca.size(); ++i) {
    Residue& r = residues.residues[i];
    int code = 2;
    // Names are read at offsets 0, 4, 8, and so on, so `types` needs exactly one separator
    // character between names and at least 4n - 1 characters.
    if (!types.empty()) code = residue_type_code(types.substr(4 * i, 3));
    r.type = code;
    for (int k = 1; k <= max_slots; ++k) r.atom(k) = {missing, missing, missing};
    r.atom(slot_ca) = ca[i];
  }
  return residues;
}

}  // namespace cg::test
