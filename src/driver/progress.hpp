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
  // `results`, when given, is flushed before the line is drawn, so that on a
  // terminal the results already written never land on the progress line.
  Progress(std::ostream& out, bool enabled, std::size_t total, std::ostream* results = nullptr);
  // Called after each structure (or chunk): redraws the line at most a few
  // times a second, and only once the run has lasted a moment; right away
  // when it was erased for other output.
  void update(std::size_t done);
  // Erases the line before anything else is written to the terminal.
  void erase();
  // Clears the line at the end of the run.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& out_;
  std::ostream* results_;
  bool enabled_;
  std::size_t total_;
  Clock::time_point start_;
  Clock::time_point last_;
  bool shown_ = false;
  bool erased_ = false;  // shown, then erased for other output: redraw at once
};

}  // namespace cg
