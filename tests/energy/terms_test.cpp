// The term list: the names every output prints, the exact default weights,
// the summation order and what each term needs prepared, checked against
// values written out here so that an edit of the list shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "energy/terms.hpp"
#include "energy/weights.hpp"
#include "train/energy_derivation.hpp"

namespace cg {
namespace {

// The seven names come first, in this order; a term added later is printed
// after them.
TEST(Terms, NamesInPrintedOrder) {
  const char* const expected[] = {"pairwise", "sas", "hbond", "short_range", "three_body", "packing", "triplet"};
  ASSERT_GE(term_names.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(term_names[k], expected[k]);
  for (std::size_t k = 0; k < term_names.size(); ++k) {
    EXPECT_EQ(printed_terms[k], static_cast<Term>(k));
    EXPECT_EQ(term_info(printed_terms[k]).name, term_names[k]);
  }
}

// The seven are added first, in this order; a term added later is added
// after them.
TEST(Terms, SummationOrder) {
  const Term expected[] = {Term::triplet, Term::pairwise,   Term::sas,    Term::short_range,
                           Term::hbond,   Term::three_body, Term::packing};
  ASSERT_GE(term_list.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(term_list[k].id, expected[k]) << k;
}

TEST(Terms, DefaultWeightsAreTheExactDoubles) {
  const Weights w;
  const struct {
    Term term;
    double value;
  } cases[] = {
      {Term::pairwise, 0.30000001192092896},   {Term::sas, 2.5},
      {Term::hbond, 0.30000001192092896},      {Term::short_range, 0.6000000238418579},
      {Term::three_body, 0.10000000149011612}, {Term::packing, 2.700000047683716},
      {Term::triplet, 0.10000000149011612},
  };
  for (const auto& c : cases) {
    const std::string name(term_info(c.term).name);
    EXPECT_EQ(w.by_term[term_index(c.term)], c.value) << name;
    EXPECT_EQ(w[c.term], c.value) << name;
    EXPECT_EQ(term_info(c.term).weight, c.value) << name;
    // Setting a weight by its term sets that term's entry alone.
    Weights changed;
    changed[c.term] = -1.5;
    for (const TermInfo& other : term_list)
      EXPECT_EQ(changed[other.id], other.id == c.term ? -1.5 : other.weight) << name;
  }
}

TEST(Terms, NeedsOfTheWeights) {
  using P = Prepared;
  const auto only = [](Term t) {
    Weights w = Weights::all_off();
    w[t] = 1.0;
    return w;
  };
  EXPECT_EQ(prep_needs(Weights{}), PrepNeeds::all());
  EXPECT_EQ(prep_needs(Weights::all_off()), PrepNeeds{});
  EXPECT_EQ(prep_needs(only(Term::hbond)), PrepNeeds{});
  EXPECT_EQ(prep_needs(only(Term::sas)), PrepNeeds{P::side_chain_points});
  EXPECT_EQ(prep_needs(only(Term::short_range)), (PrepNeeds{P::ca_pairs, P::secondary}));
  EXPECT_EQ(prep_needs(only(Term::triplet)), (PrepNeeds{P::ca_pairs, P::secondary}));
  EXPECT_EQ(prep_needs(only(Term::pairwise)), (PrepNeeds{P::side_chain_points, P::side_chain_pairs}));
  EXPECT_EQ(prep_needs(only(Term::three_body)), (PrepNeeds{P::side_chain_points, P::side_chain_pairs}));
  EXPECT_EQ(prep_needs(only(Term::packing)),
            (PrepNeeds{P::secondary, P::side_chain_points, P::side_chain_pairs}));
  // A weight that is not a number still runs its term.
  Weights nan_sas = Weights::all_off();
  nan_sas[Term::sas] = std::nan("");
  EXPECT_EQ(prep_needs(nan_sas), PrepNeeds{P::side_chain_points});
}

TEST(Terms, EveryTermIsFoundByItsNameAndNothingElse) {
  for (const TermInfo& info : term_list) EXPECT_EQ(term_named(info.name), info.id) << info.name;
  for (const char* other : {"", "Pairwise", "three-body", "pairwise ", "triplets"})
    EXPECT_FALSE(term_named(other).has_value()) << "'" << other << "'";
}

}  // namespace
}  // namespace cg
