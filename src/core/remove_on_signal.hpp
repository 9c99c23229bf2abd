// remove_on_signal: a temporary file that a program removes when it is ended
// by SIGINT, SIGTERM or SIGHUP, so that an interrupted run leaves nothing
// behind. A signal handler can reach nothing but static storage, so the one
// path it removes is kept there: the only process-wide state of the system,
// and only programs that call install_remove_on_signal use it.
#pragma once
#include <string>

namespace cg {

// Installs the handlers (once, from a program's main). Each removes the
// current path, then ends the program by the same signal.
void install_remove_on_signal();

// The file to remove on a signal from now on; an empty path disarms. A path
// too long for the static buffer (4 KiB) is not armed.
void remove_on_signal(const std::string& path);

}  // namespace cg
