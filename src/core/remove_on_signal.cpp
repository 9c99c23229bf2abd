#include "core/remove_on_signal.hpp"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace cg {
namespace {

// Written only outside the handler, read only by it: `armed` is cleared
// before the path changes and set after.
char signal_path[4096];
volatile std::sig_atomic_t armed = 0;

extern "C" void remove_and_reraise(int sig) {
  if (armed) ::unlink(signal_path);  // async-signal-safe
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void install_remove_on_signal() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, remove_and_reraise);
}

void remove_on_signal(const std::string& path) {
  armed = 0;
  if (path.empty() || path.size() >= sizeof signal_path) return;
  std::memcpy(signal_path, path.c_str(), path.size() + 1);
  armed = 1;
}

}  // namespace cg
