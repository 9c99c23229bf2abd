// Helpers of the validation programs: reading a list of chains from a
// stream and loading a parameter directory by name.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "params/energy_tables.hpp"
#include "train/chain.hpp"

namespace cg {

// One file name per line (blank lines skipped, trailing blanks removed).
std::vector<std::string> read_name_list(std::istream& in);

// Reads every chain of `names`; reader messages are discarded.
std::vector<Chain> read_chains(const std::vector<std::string>& names);

// Loads the parameter directory at any path.
EnergyTables load_parameter_set(const std::string& dir);

// Spearman rank correlation (average ranks for ties); 0 when undefined.
double spearman(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace cg
