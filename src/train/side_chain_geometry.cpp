#include "train/side_chain_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <sstream>

#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "geometry/work_arrays.hpp"
#include "io/pdb_reader.hpp"
#include "train/chain.hpp"

namespace cg {
namespace {

double dist2(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const std::size_t lo = static_cast<std::size_t>(pos);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (pos - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

// Side-chain atoms of residue r (CB onward; CA for glycine), all present.
bool side_atoms(const Residue& r, std::vector<Vec3>& out) {
  out.clear();
  const int t = r.type;
  if (t == type_gly) {
    if (!r.has(slot_ca)) return false;
    out.push_back(r.atom(slot_ca));
    return true;
  }
  for (int k = slot_cb; k <= atoms_per_res(t); ++k) {
    if (!r.has(k)) return false;
    out.push_back(r.atom(k));
  }
  return true;
}

// Radius of a sphere standing for a group of atoms whose centres lie at
// mean square distance ms from the sphere centre: the uniform sphere of the
// same spread (radius sqrt(5/3) times the rms distance) combined in
// quadrature with one atom's own radius, so that a single atom is a sphere
// of its van der Waals radius.
double sphere_radius(double ms) { return std::sqrt(5.0 / 3.0 * ms + atom_radius * atom_radius); }

}  // namespace

SideChainGeometry measure_side_chains(const std::vector<std::string>& names,
                                      const EnergyTables& tables, std::ostream& progress) {
  SideChainGeometry g;
  std::array<double, 20> sum_rside{}, sum_dcen{}, sum_rwhole{};
  std::array<std::array<std::vector<double>, 20>, 20> contact_d;
  Structure residues;
  std::vector<Vec3> atoms;
  Diagnostics ignored;
  for (const std::string& name : names) {
    std::ostringstream quiet;
    const ImportStatus st = import_pdb(max_residues, name, residues, quiet);
    const int n = st.n;
    if (n < 4) continue;
    ++g.chains;
    // Sizes and centre offsets from the real atoms.
    std::vector<std::vector<Vec3>> side(n + 1);
    std::vector<bool> complete(n + 1, false);
    for (int i = 1; i <= n; ++i) {
      const Residue& r = residues(i);
      const int t = r.type;
      bool ok = r.has(slot_n) && r.has(slot_ca) && r.has(slot_c) && r.has(slot_o);
      ok = ok && side_atoms(r, side[i]);
      complete[i] = ok;
      if (!ok) continue;
      const Vec3& ca = r.atom(slot_ca);
      // Whole residue: every heavy atom about CA.
      double s2 = 0.0;
      int m = 0;
      for (int k = 1; k <= atoms_per_res(t); ++k, ++m) s2 += dist2(r.atom(k), ca);
      sum_rwhole[t - 1] += sphere_radius(s2 / m);
      if (t != type_gly) {
        Vec3 cen{0, 0, 0};
        for (const Vec3& a : side[i])
          for (int x = 0; x < 3; ++x) cen[x] += a[x] / static_cast<double>(side[i].size());
        double g2 = 0.0;
        for (const Vec3& a : side[i]) g2 += dist2(a, cen);
        g2 /= static_cast<double>(side[i].size());
        const double rside = sphere_radius(g2);
        sum_rside[t - 1] += rside;
        sum_dcen[t - 1] += std::sqrt(dist2(cen, ca)) / rside;
      }
      ++g.residues_measured[t - 1];
    }
    // Contact distances between the scoring path's side-chain points.
    Structure trace(n);
    for (int i = 1; i <= n; ++i) {
      trace(i) = residues(i);
    }
    WorkArrays work(n);
    Weights only_pairs{};
    only_pairs[Term::sas] = 0.0;
    ignored.clear();
    prepare_structure(trace, work, tables, prep_needs(only_pairs), ignored);
    for (int i = 1; i <= n - 1; ++i) {
      if (!complete[i]) continue;
      for (int j = i + min_contact_separation; j <= n - 1; ++j) {
        if (!complete[j]) continue;
        bool touch = false;
        for (const Vec3& a : side[i]) {
          for (const Vec3& b : side[j])
            if (dist2(a, b) <= heavy_contact_distance * heavy_contact_distance) {
              touch = true;
              break;
            }
          if (touch) break;
        }
        if (!touch) continue;
        const int ti = residues(i).type, tj = residues(j).type;
        const double d = work.sc_dist(i, j);
        if (!std::isfinite(d)) continue;
        const int lo = std::min(ti, tj), hi = std::max(ti, tj);
        contact_d[lo - 1][hi - 1].push_back(d);
      }
    }
  }
  progress << "side-chain geometry: " << g.chains << " full-atom chains\n";

  for (int t = 1; t <= 20; ++t) {
    const double m = static_cast<double>(std::max<long>(g.residues_measured[t - 1], 1));
    g.residue_radius[t - 1] = sum_rwhole[t - 1] / m;
    if (g.residues_measured[t - 1] == 0) {
      // No full-atom residue of this type: an atom-sized sphere one radius
      // out from CA, so that the tables stay usable (never zero areas).
      g.residue_radius[t - 1] = sphere_radius(0.0);
      g.side_chain_area[t - 1] = 4.0 * std::numbers::pi * atom_radius * atom_radius;
      g.side_chain_offset[t - 1] = t == type_gly ? 0.0 : 1.0;
    } else if (t == type_gly) {
      // Glycine has no side-chain sphere; give it the C-alpha's own size so
      // that the table holds a usable value.
      g.side_chain_area[t - 1] = 4.0 * std::numbers::pi * atom_radius * atom_radius;
      g.side_chain_offset[t - 1] = 0.0;
    } else {
      const double r = sum_rside[t - 1] / m;
      g.side_chain_area[t - 1] = 4.0 * std::numbers::pi * r * r;
      g.side_chain_offset[t - 1] = sum_dcen[t - 1] / m;
    }
  }
  // Contact cut-offs: per pair quantile, mixed with the mean of the two
  // types' pooled quantiles when the pair is rare.
  std::array<double, 20> per_type{};
  for (int t = 1; t <= 20; ++t) {
    std::vector<double> all;
    for (int u = 1; u <= 20; ++u) {
      const auto& v = contact_d[std::min(t, u) - 1][std::max(t, u) - 1];
      all.insert(all.end(), v.begin(), v.end());
    }
    per_type[t - 1] = all.empty() ? 7.0 : quantile(all, contact_quantile);
  }
  for (int a = 1; a <= 20; ++a)
    for (int b = a; b <= 20; ++b) {
      const auto& v = contact_d[a - 1][b - 1];
      const double pooled = 0.5 * (per_type[a - 1] + per_type[b - 1]);
      const double nv = static_cast<double>(v.size());
      const double own = v.empty() ? pooled : quantile(v, contact_quantile);
      const double rc = (nv * own + contact_prior_pairs * pooled) / (nv + contact_prior_pairs);
      g.rc[a - 1][b - 1] = g.rc[b - 1][a - 1] = rc;
      g.contacts_measured[a - 1][b - 1] = g.contacts_measured[b - 1][a - 1] = static_cast<long>(v.size());
    }
  return g;
}

void apply_side_chain_geometry(const SideChainGeometry& g, EnergyTables& tables) {
  for (int t = 1; t <= 20; ++t) {
    tables.residue_radius(t) = g.residue_radius[t - 1];
    tables.side_chain_area(t) = g.side_chain_area[t - 1];
    tables.side_chain_offset(t) = g.side_chain_offset[t - 1];
  }
  for (int a = 1; a <= 20; ++a)
    for (int b = 1; b <= 20; ++b) {
      // hh and ss are read (and stored in the files) only as (smaller code,
      // larger code); hs is a full table.
      tables.helix_strand_cutoff(a, b) = g.rc[a - 1][b - 1];
      if (a > b) continue;
      tables.helix_helix_cutoff(a, b) = g.rc[a - 1][b - 1];
      tables.strand_strand_cutoff(a, b) = g.rc[a - 1][b - 1];
    }
}

}  // namespace cg
