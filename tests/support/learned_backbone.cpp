#include "support/learned_backbone.hpp"

#include <sstream>

#include "support/support.hpp"
#include "train/backbone_stats.hpp"
#include "train/chain.hpp"

namespace cg::test {

std::vector<std::string> backbone_training_files() {
  std::vector<std::string> files;
  for (const char* id : {"1crn", "1ubq", "2igd", "4lzt", "3ptb", "1aki", "2d0f", "1r1j", "5h73"})
    files.push_back(shared_dir() + "/structures/" + id + ".pdb");
  return files;
}

// The trainer's own backbone-row statistics, so the tests see the rows that a
// trained parameter set would hold.
int learn_backbone_tables(EnergyTables& tables, const std::vector<std::string>& files) {
  BackboneSamples samples;
  std::ostringstream messages;
  for (const std::string& f : files) collect_backbone_samples(read_chain(f, messages), samples);
  fill_backbone_tables(samples, RowStatistic::mean, tables);
  return static_cast<int>(samples.units_used);
}

}  // namespace cg::test
