// The seven terms every output has carried from the start, and the terms the
// list holds after them. Tests of the output write the seven out (their
// names, their order, the order the total adds them) and take whatever is
// listed after them from the term list, so that a term appended to the list
// adds its columns and numbers without editing every test, while a renamed
// or reordered one of the seven still fails.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "energy/terms.hpp"

namespace cg::test {

inline constexpr std::size_t n_first_terms = 7;
static_assert(n_terms >= n_first_terms);

// The terms listed after the first seven, in the order the total adds them.
inline std::span<const TermInfo> added_terms() { return std::span(term_list).subspan(n_first_terms); }

// The columns of the terms after the first seven in the printed order, each
// written as `before` and the term's name: "\t" in a header, "\tw_" for the
// weighted per-residue columns. Empty while the list holds the seven alone.
inline std::string added_term_columns(std::string_view before = "\t") {
  std::string out;
  for (std::size_t k = n_first_terms; k < n_terms; ++k) (out += before) += term_names[k];
  return out;
}

// value(term) added up left to right in the order the weighted total adds
// the terms: triplet, pairwise, sas, short_range, hbond, three_body,
// packing (written out here, so that a change of that order shows), then
// the terms listed after these.
template <class Value>
double sum_in_total_order(Value value) {
  double sum = value(Term::triplet);
  for (const Term t : {Term::pairwise, Term::sas, Term::short_range, Term::hbond, Term::three_body, Term::packing})
    sum += value(t);
  for (const TermInfo& info : added_terms()) sum += value(info.id);
  return sum;
}

}  // namespace cg::test
