// table_location: where cgscore, cgtool and the Python module look for the
// parameter tables (one order for all of them, and the one place that reads
// CGSCORE_DATA), and what they add to a message when the tables cannot be
// loaded.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "energy/quality.hpp"
#include "params/energy_tables.hpp"

namespace cg {

// The places the tables may come from, in the order they are tried. Between
// env and installed comes "./energydata/" of the working directory.
struct TableSources {
  std::string given;      // named by the caller (--data-dir DIR, data_dir=DIR); empty: none
  std::string env;        // $CGSCORE_DATA; empty: not set
  std::string installed;  // the set installed with the program or the module
  std::string source;     // the source tree's energydata/, for programs run from the build tree
};

// The sources of a run: `given`, $CGSCORE_DATA, `installed`, and the
// energydata/ of the source tree this library was built from.
TableSources table_sources(std::string given, std::string installed);

// The parameter directory a run loads, and whether it is the classic
// "energydata/" of the working directory.
struct DataDirChoice {
  std::string dir;
  bool working_dir_default = false;
};

// given, else env (each as named, whether or not it exists), else
// ./energydata/, installed, source: the first that is a directory. When none
// is, ./energydata/, whose loading then fails naming it.
DataDirChoice choose_data_dir(const TableSources& sources);

// The installed tables of the running program: share/... beside the bin/
// folder it runs from, wherever the installation was moved (empty when the
// program's path cannot be known).
std::string installed_tables_dir();

// The energydata/ folder of the source tree the library was built from
// (a path fixed at build time, whether or not it still exists).
std::string source_tables_dir();

// Loads the tables `choice` names. Throws InputError when that fails.
EnergyTables load_tables(const DataDirChoice& choice);

// The quality model (energy/quality.hpp) of the directory `choice` names.
// When the directory holds no quality_model.tsv: nothing (the quality
// fields stay empty), or with `required` a TablesError that names the file
// and how to make it. A file that is there but cannot be read or parsed:
// TablesError.
std::optional<QualityModel> load_quality_model_beside(const DataDirChoice& choice, bool required);

// The sentence a caller adds to a table loading failure: how to point at the
// tables (`option`: "--data-dir DIR" for the programs, "data_dir=DIR" in
// Python, either with CGSCORE_DATA=DIR) and, when neither was given and no
// folder was found, where they were looked for.
std::string tables_hint(std::string_view option, const TableSources& sources);

}  // namespace cg
