// Progress: the one-line progress report of a long cgscore run on a
// terminal (count, rate, time left when the total is known).
#pragma once
#include <chrono>
#include <cstddef>
#include <ostream>

namespace cg {

class Progress {
 public:
  // `total` 0: unknown (names from a stream). A disabled report prints nothing.
  Progress(std::ostream& out, bool enabled, std::size_t total);
  // Called after each structure (or chunk): redraws the line at most a few
  // times a second, and only once the run has lasted a moment.
  void update(std::size_t done);
  // Clears the line at the end of the run.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& out_;
  bool enabled_;
  std::size_t total_;
  Clock::time_point start_;
  Clock::time_point last_;
  bool shown_ = false;
};

}  // namespace cg
