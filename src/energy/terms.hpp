// The seven energy terms, listed once: for each its identity, the name under
// which it is printed (--terms header, result and per-residue columns, the
// trainer's table families), its weight, the work arrays it needs prepared
// and the function that runs it. Everything that walks the terms follows
// this list. A term's cells and how they are visited live with the term
// (energy/<term>.hpp); the trainer's side of it in train/term_training.hpp.
// A term that sums cells of one table needs only a lister of its cells
// (energy/table_cells.hpp), declared here beside its energy function.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "geometry/prep_needs.hpp"

namespace cg {

// The terms, numbered in the order they are printed and stored
// (--terms columns, per-term energy arrays, per-residue columns).
enum class Term : int { pairwise, sas, hbond, short_range, three_body, packing, triplet };
inline constexpr std::size_t n_terms = 7;

constexpr std::size_t term_index(Term t) { return static_cast<std::size_t>(t); }

// What a term is run on (contributions.hpp).
struct TermRun;
// What a table term's cell lister reads and hands its cells to
// (energy/table_cells.hpp).
struct Structure;
struct WorkArrays;
struct EnergyTables;
class TableCellVisitor;

// Each term's unweighted total over a prepared structure; defined with the
// term.
double pairwise_energy(const TermRun& run);
double sas_energy(const TermRun& run);
double hbond_energy(const TermRun& run);
double short_range_energy(const TermRun& run);
double three_body_energy(const TermRun& run);
double packing_energy(const TermRun& run);
double triplet_energy(const TermRun& run);

struct TermInfo {
  Term id;
  std::string_view name;
  // The default weight: the single-precision number nearest to a short
  // decimal, widened to double. These exact doubles are the ones in force.
  double weight;
  PrepNeeds needs;
  double (*energy)(const TermRun& run);
};

// In the order the weighted total adds them: the last digits of a total
// depend on this order.
inline constexpr std::array<TermInfo, n_terms> term_list = {{
    {Term::triplet, "triplet", 0.10000000149011612,  // 0.1
     {Prepared::ca_pairs, Prepared::secondary}, triplet_energy},
    {Term::pairwise, "pairwise", 0.30000001192092896,  // 0.3
     {Prepared::side_chain_points, Prepared::side_chain_pairs}, pairwise_energy},
    {Term::sas, "sas", 2.5, {Prepared::side_chain_points}, sas_energy},
    {Term::short_range, "short_range", 0.6000000238418579,  // 0.6
     {Prepared::ca_pairs, Prepared::secondary}, short_range_energy},
    {Term::hbond, "hbond", 0.30000001192092896, {}, hbond_energy},  // 0.3
    {Term::three_body, "three_body", 0.10000000149011612,  // 0.1
     {Prepared::side_chain_points, Prepared::side_chain_pairs}, three_body_energy},
    {Term::packing, "packing", 2.700000047683716,  // 2.7
     {Prepared::secondary, Prepared::side_chain_points, Prepared::side_chain_pairs}, packing_energy},
}};

constexpr const TermInfo& term_info(Term t) {
  for (const TermInfo& info : term_list)
    if (info.id == t) return info;
  return term_list[0];  // not reached: every term is listed (checked below)
}

// Every term exactly once. (Whether each names its function is not asked
// here: comparing the address of a function defined elsewhere with null is
// not a constant expression under the sanitizers; an entry without one
// fails the CaEnergy tests instead.)
constexpr bool lists_every_term_once() {
  std::array<int, n_terms> seen{};
  for (const TermInfo& info : term_list) {
    if (term_index(info.id) >= n_terms) return false;
    ++seen[term_index(info.id)];
  }
  for (const int s : seen)
    if (s != 1) return false;
  return true;
}
static_assert(lists_every_term_once());

// The terms in the order of Term (the printed order).
constexpr std::array<Term, n_terms> terms_in_printed_order() {
  std::array<Term, n_terms> out{};
  for (std::size_t k = 0; k < n_terms; ++k) out[k] = static_cast<Term>(k);
  return out;
}
inline constexpr std::array<Term, n_terms> printed_terms = terms_in_printed_order();

// One number per term, in the order of Term.
using PerTerm = std::array<double, n_terms>;
constexpr PerTerm per_term(double value) {
  PerTerm out{};
  for (double& v : out) v = value;
  return out;
}

// The term printed as `name`; none when no term has that name.
constexpr std::optional<Term> term_named(std::string_view name) {
  for (const TermInfo& info : term_list)
    if (info.name == name) return info.id;
  return std::nullopt;
}

// Names in the order of Term.
constexpr std::array<std::string_view, n_terms> names_in_printed_order() {
  std::array<std::string_view, n_terms> out{};
  for (const TermInfo& info : term_list) out[term_index(info.id)] = info.name;
  return out;
}
inline constexpr std::array<std::string_view, n_terms> term_names = names_in_printed_order();

}  // namespace cg
