// PrepNeeds: the set of shared work arrays a preparation fills beyond what
// every structure gets (the rebuilt backbone, C-alpha angles and dihedrals).
// Each energy term says which of these it reads; a run prepares the union
// over the terms it runs and nothing more.
#pragma once
#include <initializer_list>

namespace cg {

enum class Prepared : unsigned {
  ca_pairs = 1u << 0,           // C-alpha pairs within ca_pair_reach with their distances
  secondary = 1u << 1,          // C-alpha secondary structure and the strand pairing
  side_chain_points = 1u << 2,  // side-chain point and direction of residues 1..n-1
  side_chain_pairs = 1u << 3,   // side-chain pairs within the side-chain reach (fills the points too)
};

class PrepNeeds {
 public:
  constexpr PrepNeeds() = default;
  constexpr PrepNeeds(std::initializer_list<Prepared> parts) {
    for (const Prepared p : parts) bits_ |= static_cast<unsigned>(p);
  }
  // Everything the preparation can fill.
  static constexpr PrepNeeds all() {
    return {Prepared::ca_pairs, Prepared::secondary, Prepared::side_chain_points, Prepared::side_chain_pairs};
  }
  constexpr bool has(Prepared p) const { return (bits_ & static_cast<unsigned>(p)) != 0; }
  constexpr PrepNeeds& operator|=(PrepNeeds other) {
    bits_ |= other.bits_;
    return *this;
  }
  constexpr bool operator==(const PrepNeeds&) const = default;

 private:
  unsigned bits_ = 0;
};

}  // namespace cg
