// cgscore: scores structure files (arguments, a list, or names on standard
// input) and prints one energy or one row per structure.
#include <unistd.h>

#include <exception>
#include <iostream>

#include "driver/command_line.hpp"
#include "driver/score_run.hpp"
#include "driver/table_location.hpp"

int main(int argc, char** argv) {
  // Results go through one buffered stream; the run flushes it before any
  // message on standard error, so lines already printed always stay.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);  // no flush of the results before each name is read
  cg::ParsedArgs args = cg::parse_cgscore_args(argc, argv, std::cout, std::cerr);
  if (args.exit_status) return *args.exit_status;
  const cg::TableSources tables = cg::table_sources(args.options.data_dir, cg::installed_tables_dir());
  args.options.env_data_dir = tables.env;
  args.options.installed_data_dir = tables.installed;
  args.options.progress = ::isatty(STDERR_FILENO) == 1;
  // Started bare on a terminal, the program would wait without a word.
  if (args.options.inputs.empty() && args.options.list_file.empty() && ::isatty(STDIN_FILENO) == 1)
    std::cerr << "cgscore: reading structure file names from standard input, one per line; end with "
                 "Ctrl-D (cgscore FILE|DIR ... scores files and folders; --help for more)\n";
  try {
    const int status = cg::run_cgscore(std::cin, std::cout, std::cerr, args.options);
    // The run has said why the tables could not be loaded; say how to point at others.
    if (status == cg::exit_load_failure) std::cerr << "cgscore: " << cg::tables_hint("--data-dir DIR", tables) << '\n';
    return status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "cgscore: " << e.what() << '\n';
    return cg::exit_internal_error;
  }
}
