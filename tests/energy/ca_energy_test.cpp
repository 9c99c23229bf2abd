// The energy evaluation of one structure: which terms run, and how their
// totals are weighted and summed.
#include "energy/ca_energy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string_view>

#include "support/added_terms.hpp"
#include "support/diagnostic_print.hpp"
#include "support/distinct_tables.hpp"

namespace cg {
namespace {

// The C-alpha trace of crambin (1CRN, 46 residues).
struct CaRecord {
  std::string_view name;
  Vec3 ca;
};
constexpr CaRecord crambin[] = {
    {"THR", {16.967, 12.784, 4.338}}, {"THR", {13.856, 11.469, 6.066}}, {"CYS", {13.66, 10.707, 9.787}},
    {"CYS", {10.646, 8.991, 11.408}}, {"PRO", {9.448, 9.034, 15.012}},  {"SER", {8.673, 5.314, 15.279}},
    {"ILE", {8.912, 2.083, 13.258}},  {"VAL", {5.145, 2.209, 12.453}},  {"ALA", {5.598, 5.767, 11.082}},
    {"ARG", {8.496, 4.609, 8.837}},   {"SER", {6.5, 1.584, 7.565}},     {"ASN", {3.545, 3.935, 6.751}},
    {"PHE", {5.929, 6.358, 5.055}},   {"ASN", {7.331, 3.607, 2.791}},   {"VAL", {3.782, 2.599, 1.742}},
    {"CYS", {2.89, 6.285, 1.126}},    {"ARG", {5.895, 6.489, -1.213}},  {"LEU", {4.933, 3.431, -3.326}},
    {"PRO", {2.792, 5.376, -5.797}},  {"GLY", {5.366, 8.191, -6.018}},  {"THR", {3.767, 10.609, -3.513}},
    {"PRO", {6.143, 13.513, -2.696}}, {"GLU", {8.114, 13.103, 0.5}},    {"ALA", {6.614, 16.317, 1.913}},
    {"ILE", {3.074, 14.894, 1.756}},  {"CYS", {4.18, 11.549, 3.187}},   {"ALA", {5.879, 13.502, 6.026}},
    {"THR", {2.691, 15.221, 7.194}},  {"TYR", {0.715, 12.045, 6.657}},  {"THR", {2.986, 9.994, 8.95}},
    {"GLY", {4.769, 12.336, 11.36}},  {"CYS", {8.14, 11.694, 9.635}},   {"ILE", {10.28, 14.76, 8.823}},
    {"ILE", {12.552, 15.877, 6.036}}, {"ILE", {15.93, 17.454, 6.941}},  {"PRO", {18.635, 18.861, 4.738}},
    {"GLY", {21.452, 16.969, 6.513}}, {"ALA", {22.019, 13.242, 7.02}},  {"THR", {21.936, 12.911, 10.809}},
    {"CYS", {18.504, 12.312, 12.298}}, {"PRO", {17.924, 13.421, 15.877}}, {"GLY", {17.334, 10.956, 18.691}},
    {"ASP", {13.564, 11.573, 18.836}}, {"TYR", {13.257, 10.745, 15.081}}, {"ALA", {15.445, 7.667, 15.246}},
    {"ASN", {13.512, 5.395, 12.878}},
};
constexpr int crambin_n = static_cast<int>(std::size(crambin));

// Crambin's first n C-alphas, every other atom missing.
Structure crambin_trace(int n) {
  Structure r(n);
  for (int i = 1; i <= n; ++i) {
    Residue& res = r(i);
    res.type = residue_type_code(crambin[i - 1].name);
    for (auto& atom : res.xyz) atom = {missing, missing, missing};
    res.atom(slot_ca) = crambin[i - 1].ca;
  }
  return r;
}

// Every energy table with distinct cells; every backbone row holds the frame
// coordinates of N, O, H and C measured on a helical residue of crambin, so
// that helices rebuild with their hydrogen bonds.
const EnergyTables& scoring_tables() {
  static const std::unique_ptr<EnergyTables> t = [] {
    auto p = std::make_unique<EnergyTables>();
    const Vec3 n{2.41, 0.35, 0.23}, o{1.67, -1.40, -1.00}, h{2.17, 1.15, 0.78}, c{1.45, -0.42, -0.29};
    for (int row = 1; row <= backbone_rows; ++row)
      for (int k = 1; k <= 3; ++k) {
        p->frame_n(k, row) = p->frame_n_cis(k, row) = n[k - 1];
        p->frame_o(k, row) = p->frame_o_cis(k, row) = o[k - 1];
        p->frame_h(k, row) = p->frame_h_cis(k, row) = h[k - 1];
        p->frame_c(k, row) = p->frame_c_cis(k, row) = c[k - 1];
      }
    double salt = 0.0;
    for (Table<2>* t2 : {&p->hbond, &p->sas, &p->helix_i3, &p->helix_i4, &p->strand_i2,
                         &p->antiparallel_bonded, &p->antiparallel_facing, &p->antiparallel_bonded_step,
                         &p->antiparallel_facing_step, &p->parallel, &p->parallel_step_forward,
                         &p->parallel_step_backward, &p->helix_helix, &p->helix_strand, &p->strand_strand})
      test::fill_distinct(*t2, salt -= 0.25);
    // Contact cut-offs of 4 to 12 A; sphere sizes of a few A.
    for (Table<2>* rc : {&p->helix_helix_cutoff, &p->helix_strand_cutoff, &p->strand_strand_cutoff})
      for (std::size_t m = 0; m < rc->cells.size(); ++m) rc->cells[m] = 4.0 + 0.02 * static_cast<double>(m);
    for (int t = 1; t <= n_residue_types; ++t) {
      p->residue_radius(t) = 2.5 + 0.1 * t;
      p->side_chain_area(t) = 20.0 + 3.0 * t;
      p->side_chain_offset(t) = 1.0 + 0.05 * t;
    }
    test::fill_distinct(p->pairwise, -0.5);
    test::fill_distinct(p->short_range_helix, -1.0);
    test::fill_distinct(p->short_range_strand, -1.5);
    test::fill_distinct(p->short_range_loop, -2.0);
    test::fill_distinct(p->three_body, -2.5);
    test::fill_distinct(p->triplet, -3.0);
    return p;
  }();
  return *t;
}

// Weights with many significant bits, so that a different order of the
// weighted sum would show in the last digits.
Weights odd_weights() {
  Weights w;
  w[Term::pairwise] = 0.30000001192092896;
  w[Term::sas] = 2.5;
  w[Term::hbond] = 0.7071067811865476;
  w[Term::short_range] = 0.6000000238418579;
  w[Term::packing] = 2.700000047683716;
  w[Term::triplet] = 0.10000000149011612;
  w[Term::three_body] = 1.7320508075688772;
  return w;
}

// The weighted total, summed left to right in the fixed order.
double weighted_sum(const TermEnergies& t, const Weights& w) {
  return test::sum_in_total_order([&](Term term) { return t[term] * w[term]; });
}

struct Scored {
  double e;
  TermEnergies terms;
  Diagnostics diagnostics;
};

Scored score(int n, const Weights& w) {
  Structure r = crambin_trace(n);
  Scored run;
  run.e = ca_energy(r, scoring_tables(), w, run.terms, run.diagnostics);
  return run;
}

// The terms, to walk them in a loop.
struct TermField {
  std::string_view name;
  Term term;
};
constexpr std::array<TermField, n_terms> term_fields_of_list() {
  std::array<TermField, n_terms> out{};
  for (std::size_t k = 0; k < n_terms; ++k) out[k] = {term_list[k].name, term_list[k].id};
  return out;
}
constexpr auto term_fields = term_fields_of_list();

TEST(CaEnergy, TotalIsTheWeightedSumInTheFixedOrder) {
  const Weights w = odd_weights();
  const Scored run = score(crambin_n, w);
  for (const auto& f : term_fields) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(std::isfinite(run.terms[f.term]));
  }
  // The seven terms' tables are filled above, so each adds something; a
  // term added to the list later has an empty table here.
  for (const Term t : {Term::triplet, Term::pairwise, Term::sas, Term::short_range, Term::hbond,
                       Term::three_body, Term::packing})
    EXPECT_NE(run.terms[t], 0.0) << term_info(t).name;
  EXPECT_EQ(run.e, weighted_sum(run.terms, w));
  // The same structure scores the same again.
  EXPECT_EQ(score(crambin_n, w).e, run.e);
}

TEST(CaEnergy, OrderOfTheWeightedSumShows) {
  // Weights chosen from the term energies so that the weighted terms are
  // about 1e16, 1, 1, -1e16, 0.5, 0.25, 3 in summation order: another order
  // loses or keeps the small ones differently.
  const TermEnergies t = score(crambin_n, odd_weights()).terms;
  const double in_order[] = {t[Term::triplet], t[Term::pairwise], t[Term::sas], t[Term::short_range],
                             t[Term::hbond], t[Term::three_body], t[Term::packing]};
  const double wanted[] = {1e16, 1.0, 1.0, -1e16, 0.5, 0.25, 3.0};
  Weights w;
  double* weight_in_order[] = {&w[Term::triplet],     &w[Term::pairwise], &w[Term::sas],
                               &w[Term::short_range], &w[Term::hbond],    &w[Term::three_body],
                               &w[Term::packing]};
  for (int k = 0; k < 7; ++k) *weight_in_order[k] = wanted[k] / in_order[k];

  const Scored run = score(crambin_n, w);
  EXPECT_EQ(run.e, weighted_sum(run.terms, w));
  double reversed = 0.0;
  for (int k = 6; k >= 0; --k) reversed += in_order[k] * *weight_in_order[k];
  EXPECT_NE(run.e, reversed);
}

TEST(CaEnergy, ZeroWeightLeavesItsTermUnrunAtZero) {
  const Weights all_on = odd_weights();
  const Scored full = score(crambin_n, all_on);
  for (const auto& off : term_fields) {
    SCOPED_TRACE(off.name);
    Weights w = all_on;
    w[off.term] = 0.0;
    const Scored run = score(crambin_n, w);
    EXPECT_EQ(run.terms[off.term], 0.0);
    if (off.term == Term::packing) {
      for (double packing_parts : run.terms.packing_parts) EXPECT_EQ(packing_parts, 0.0);
    }
    // The other terms are untouched: their inputs are still prepared.
    for (const auto& other : term_fields) {
      if (other.term == off.term) continue;
      EXPECT_EQ(run.terms[other.term], full.terms[other.term]) << other.name;
    }
    EXPECT_EQ(run.e, weighted_sum(run.terms, w));
  }
}

TEST(CaEnergy, OnlyOneTermOn) {
  const Weights all_on = odd_weights();
  const Scored full = score(crambin_n, all_on);
  for (const auto& on : term_fields) {
    SCOPED_TRACE(on.name);
    Weights w;
    for (const auto& f : term_fields) w[f.term] = 0.0;
    w[on.term] = all_on[on.term];
    const Scored run = score(crambin_n, w);
    for (const auto& f : term_fields)
      EXPECT_EQ(run.terms[f.term], f.term == on.term ? full.terms[f.term] : 0.0) << f.name;
    EXPECT_EQ(run.e, 0.0 + full.terms[on.term] * all_on[on.term]);
  }
}

TEST(CaEnergy, AllWeightsZeroGiveZero) {
  Weights w;
  for (const auto& f : term_fields) w[f.term] = 0.0;
  const Scored run = score(crambin_n, w);
  EXPECT_EQ(run.e, 0.0);
  for (const auto& f : term_fields) EXPECT_EQ(run.terms[f.term], 0.0) << f.name;
}

TEST(CaEnergy, DiagnosticsAreAppendedInTheOrderFound) {
  const EnergyTables& t = scoring_tables();
  // The side-chain sphere centre of residue 10, as the solvent term places
  // it; it depends on C-alphas 8..12 only.
  constexpr int i = 10, j = 40;
  Structure r = crambin_trace(crambin_n);
  WorkArrays work;
  TermEnergies terms;
  Diagnostics none;
  ca_energy(r, t, odd_weights(), terms, none, work);
  ASSERT_TRUE(none.empty());
  const int type = r(i).type;
  const double radius = std::sqrt(t.side_chain_area(type) / 4.0 / 3.141592653589793);
  Vec3 centre;
  for (int c = 0; c < 3; ++c)
    centre[c] = r(i).atom(slot_ca)[c] + work.sc_dir(i)[c] * radius * t.side_chain_offset(type);

  // C-alpha 40 moved onto it: spans d(39) and d(41) break (units 38 to 41,
  // found by the rebuild), then the solvent term finds the overlap at 10.
  // What the list held before stays first.
  const Diagnostic held{DiagnosticKind::atom_overlap, 99};
  const auto chain_break = [](int k) { return Diagnostic{DiagnosticKind::chain_break, k}; };
  const Diagnostics breaks{held, chain_break(38), chain_break(39), chain_break(40), chain_break(41)};
  Diagnostics with_overlap = breaks;
  with_overlap.push_back({DiagnosticKind::atom_overlap, i});
  const struct {
    double sas_weight;
    Diagnostics expected;
  } cases[] = {{2.5, with_overlap}, {0.0, breaks}};  // a term not run finds nothing
  for (const auto& c : cases) {
    Structure moved = crambin_trace(crambin_n);
    moved(j).atom(slot_ca) = centre;
    Weights w = odd_weights();
    w[Term::sas] = c.sas_weight;
    Diagnostics diagnostics{held};
    ca_energy(moved, t, w, terms, diagnostics, work);
    EXPECT_EQ(diagnostics, c.expected) << "solvent weight " << c.sas_weight;
  }
}

TEST(CaEnergy, ShortChains) {
  // Fewer than three residues cannot be prepared: nothing runs and the total is 0.
  for (int n : {0, 1, 2}) {
    const Scored run = score(n, odd_weights());
    EXPECT_EQ(run.e, 0.0) << n;
    for (const auto& f : term_fields) EXPECT_EQ(run.terms[f.term], 0.0) << f.name << " n " << n;
  }
  // The shortest chains that are prepared score finite totals.
  for (int n : {3, 4, 5, 6}) {
    const Scored run = score(n, odd_weights());
    EXPECT_TRUE(std::isfinite(run.e)) << n;
    EXPECT_EQ(run.e, weighted_sum(run.terms, odd_weights())) << n;
  }
}

}  // namespace
}  // namespace cg
