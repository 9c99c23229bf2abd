// Helpers of the validation programs: reading a list of chains from a
// stream and loading a parameter directory by name.
#pragma once
#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "params/energy_tables.hpp"
#include "train/chain.hpp"

namespace cg {

// Longest line of a name list: far above any path, and a stream that is not
// a name list (a binary file piped in by mistake) is refused before it
// fills the memory.
inline constexpr std::size_t max_name_line = 4096;

// One file name per line (blank lines skipped, trailing blanks removed).
// Throws InputError naming `label` and the line when a line is longer than
// max_name_line characters.
std::vector<std::string> read_name_list(std::istream& in, const std::string& label = "standard input");

// Reads every chain of `names`; reader messages are discarded. A file the
// reader refuses (it broke a limit) is left out, with a message naming it
// on `messages`.
std::vector<Chain> read_chains(const std::vector<std::string>& names, std::ostream& messages);

// Loads the parameter directory at any path.
EnergyTables load_parameter_set(const std::string& dir);

// Spearman rank correlation (average ranks for ties); 0 when undefined.
double spearman(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace cg
