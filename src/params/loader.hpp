// init: loads every parameter file of the parameter directory into one
// EnergyTables.
#pragma once
#include <functional>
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

// The text of one parameter file and what messages call it (its path).
struct ParameterFileText {
  std::string label;
  std::string text;
};

// Where the loader takes each file from, by its name in the directory
// ("e_sas.dat"): the files of a directory, or texts held in memory.
using ParameterSource = std::function<ParameterFileText(std::string_view file_name)>;

// Reads a parameter file whole (a regular file of at most 64 MiB; anything
// else is an InputError naming the path).
ParameterFileText read_parameter_file(const std::string& path);

// Reads file `file_name` of parameter directory `dir` whole, as
// read_parameter_file does; a file that cannot be read is a TablesError
// (the tables cannot be loaded), naming the path.
ParameterFileText read_directory_file(std::string_view dir, std::string_view file_name);

// The loader over any source: same records, same errors as init.
EnergyTables load_parameter_source(const ParameterSource& source);

// The loader reads the files in steps, each one file or (for the packing
// cut-offs) a distance file and its energy file in lock step;
// load_parameter_step runs one of them (0 .. n_parameter_steps - 1) into
// `tables`, so that one table kind can be loaded alone.
constexpr int parameter_step_count() {
  int steps = 0;
  for (std::size_t k = 0; k < table_files.size(); k += table_files[k].placement == Placement::by_next_file ? 2 : 1)
    ++steps;
  return steps;
}
inline constexpr int n_parameter_steps = parameter_step_count();
void load_parameter_step(int step, const ParameterSource& source, EnergyTables& tables);

}  // namespace cg
