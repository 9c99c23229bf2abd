/*
 * Chooses the parameter directory a run loads, then loads the tables and the optional quality
 * model from that choice, and builds the hint added to a loading failure. table_sources gathers
 * the candidates, choose_data_dir picks one of them, and load_tables and load_quality_model_beside
 * both read from the DataDirChoice it returns. tables_hint calls choose_data_dir again to decide
 * whether to list the places searched.
 */
#include "driver/table_location.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "driver/run_options.hpp"
#include "params/loader.hpp"

namespace cg {
namespace {

// The classic place: "energydata/" under the working directory, loaded by
// the loader's path rule.
constexpr std::string_view base_dir = "./";
constexpr std::string_view data_dir = "energydata/";

// An empty path counts as absent. The error code keeps filesystem errors from throwing, so an
// unreadable path simply counts as not a directory.
bool is_directory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

TableSources table_sources(std::string given, std::string installed) {
  TableSources s;
  s.given = std::move(given);
  if (const char* env = std::getenv("CGSCORE_DATA")) s.env = env;
  s.installed = std::move(installed);
  s.source = source_tables_dir();
  return s;
}

DataDirChoice choose_data_dir(const TableSources& sources) {
  // A given or environment path is returned without checking that it exists, so a wrong path fails
  // at loading and the error names it, rather than silently falling back to another set.
  if (!sources.given.empty()) return {sources.given, false};
  if (!sources.env.empty()) return {sources.env, false};
  const std::string classic_dir = std::string(base_dir) + std::string(data_dir);
  if (is_directory(classic_dir)) return {classic_dir, true};
  if (is_directory(sources.installed)) return {sources.installed, false};
  if (is_directory(sources.source)) return {sources.source, false};
  // When nothing exists, the classic directory is still returned with working_dir_default set, so
  // the loading failure names ./energydata/.
  return {classic_dir, true};
}

DataDirChoice choose_data_dir(const RunOptions& options) {
  return choose_data_dir(
      TableSources{options.data_dir, options.env_data_dir, options.installed_data_dir, source_tables_dir()});
}

std::string installed_tables_dir() {
  std::error_code ec;
  // If the link cannot be read, the result is empty. For example, /opt/x/bin/cgscore gives /opt/x
  // joined with CG_INSTALL_TABLES.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (exe.parent_path().parent_path() / CG_INSTALL_TABLES).string();
}

std::string source_tables_dir() { return CG_SOURCE_TABLES; }

EnergyTables load_tables(const DataDirChoice& choice) {
  // The working directory's energydata/ is loaded by the classic path
  // rule; any other directory by its path as given.
  return choice.working_dir_default ? init(base_dir, data_dir) : load_parameter_dir(choice.dir);
}

std::optional<QualityModel> load_quality_model_beside(const DataDirChoice& choice, bool required) {
  std::string path = choice.dir;
  // A separator is added only when one is missing, so "dir" and "dir/" give the same file path.
  if (!path.empty() && path.back() != '/') path += '/';
  path += quality_model_file;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (!required) return std::nullopt;
    throw TablesError(path + ": no quality model beside these tables (quality, native_z and local_quality need "
                             "it; tools/make_quality.sh DIR fits it)");
  }
  return load_quality_model(choice.dir);
}

std::string tables_hint(std::string_view option, const TableSources& sources) {
  std::string hint = "point at a folder of parameter tables with " + std::string(option) + " or CGSCORE_DATA=DIR";
  // Nothing named and nothing found: say where the tables were looked for.
  if (!sources.given.empty() || !sources.env.empty() || is_directory(choose_data_dir(sources).dir)) return hint;
  hint += " (none found in ./" + std::string(data_dir);
  for (const std::string* dir : {&sources.installed, &sources.source})
    if (!dir->empty()) hint += ", " + *dir;
  return hint + ")";
}

}  // namespace cg
