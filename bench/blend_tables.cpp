// blend_tables: the energy tables on the straight line between two
// parameter sets, for tracing how a change of the tables trades one figure
// for another. Every fitted energy cell (the cells the refinement moves)
// becomes FROM + ALPHA x (TO - FROM); everything else (backbone rows,
// cut-offs, side-chain sizes) is FROM's. Since the energy is linear in the
// cells, the energy of any structure moves on the same line, up to the
// rounding of the files.
// Usage: blend_tables FROM_DIR TO_DIR ALPHA OUT_DIR
#include <cstdlib>
#include <iostream>
#include <string>

#include "params/loader.hpp"
#include "params/param_writer.hpp"
#include "train/energy_derivation.hpp"
#include "train/refinement.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: blend_tables FROM_DIR TO_DIR ALPHA OUT_DIR\n";
    return 2;
  }
  try {
    const cg::EnergyTables from = cg::load_parameter_dir(argv[1]);
    const cg::EnergyTables to = cg::load_parameter_dir(argv[2]);
    char* end = nullptr;
    const double alpha = std::strtod(argv[3], &end);
    if (*end != '\0') {
      std::cerr << "blend_tables: bad ALPHA " << argv[3] << "\n";
      return 2;
    }
    const std::vector<double> a = cg::fitted_values(from), b = cg::fitted_values(to);
    std::vector<double> v(a.size());
    for (std::size_t c = 0; c < a.size(); ++c) v[c] = a[c] + alpha * (b[c] - a[c]);
    cg::EnergyTables out = from;
    cg::set_fitted_values(v, out);
    cg::round_to_file_precision(out);
    cg::write_parameter_dir(out, argv[4]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
