// cgtrain: derives a parameter directory from real chains whose file names
// come on standard input (one per line).
#include <iostream>

#include "train/train_command_line.hpp"
#include "train/train_run.hpp"

int main(int argc, char** argv) {
  const cg::ParsedTrainArgs args = cg::parse_cgtrain_args(argc, argv, std::cout, std::cerr);
  if (args.exit_status) return *args.exit_status;
  return cg::run_cgtrain(args.request, std::cin, std::cerr);
}
