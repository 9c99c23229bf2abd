// init: loads every parameter file of the parameter directory into one
// EnergyTables.
#pragma once
#include <string>
#include <string_view>

#include "params/energy_tables.hpp"

namespace cg {

// Path of each file: base_dir up to and including its first '/', then
// data_dir up to and including its first '/' (each over its first 30
// characters), then the file name. Throws InputError naming the file, the
// record and what was wrong.
EnergyTables init(std::string_view base_dir, std::string_view data_dir);

// The path init opens for one file name: the directory rule above applied to
// both arguments (an argument with no '/' in its first 30 characters adds
// nothing), then the name.
std::string parameter_path(std::string_view base_dir, std::string_view data_dir,
                           std::string_view file_name);

// Loads the same files from any directory path, absolute or nested (the
// directory rule of init cannot express those): dir, a '/' unless dir ends
// with one or is empty, then the file name. Same records, same errors.
EnergyTables load_parameter_dir(std::string_view dir);

}  // namespace cg
