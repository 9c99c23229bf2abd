/*
 * Draws one progress line that overwrites itself through a carriage return, and removes it with
 * the terminal's erase-line sequence before other output. update limits redraws by elapsed time,
 * and erase marks the line so that the next update redraws at once.
 */
#include "driver/progress.hpp"

#include <algorithm>
#include <cstdio>

namespace cg {
namespace {

// Short runs print nothing; longer ones redraw the line this often.
constexpr std::chrono::milliseconds first_report{1000};
constexpr std::chrono::milliseconds report_interval{250};

}  // namespace

Progress::Progress(std::ostream& out, bool enabled, std::size_t total, std::ostream* results)
    : out_(out), results_(results), enabled_(enabled), total_(total), start_(Clock::now()), last_(start_) {}

void Progress::erase() {
  if (!shown_) return;
  out_ << "\r\033[K" << std::flush;
  shown_ = false;
  erased_ = true;
}

void Progress::update(std::size_t done) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (now - start_ < first_report || (!erased_ && now - last_ < report_interval)) return;
  last_ = now;
  erased_ = false;
  if (results_) results_->flush();
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char line[160];
  if (total_ > 0 && rate > 0) {
    // done is capped at total_ so the time left never goes negative: 30 of 100 at 10/s gives 7 s
    // left.
    const double left = static_cast<double>(total_ - std::min(done, total_)) / rate;
    std::snprintf(line, sizeof line, "\r%zu/%zu structures, %.1f/s, %.0f s left   ", done,
                  total_, rate, left);
  } else {
    std::snprintf(line, sizeof line, "\r%zu structures, %.1f/s   ", done, rate);
  }
  out_ << line << std::flush;
  shown_ = true;
}

void Progress::finish() {
  erase();
}

}  // namespace cg
