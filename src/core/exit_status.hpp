// The exit statuses every program of the system keeps to: 0 when everything
// asked was done, 1 when some input could not be read or scored, 2 for a
// usage error, 3 when the parameter tables could not be loaded, 4 for
// anything else (an internal fault, out of memory).
#pragma once

namespace cg {

inline constexpr int exit_ok = 0;
inline constexpr int exit_input = 1;   // some input could not be read, scored or written
inline constexpr int exit_usage = 2;   // bad command line
inline constexpr int exit_tables = 3;  // the parameter tables could not be loaded
inline constexpr int exit_internal_error = 4;  // anything else (e.g. out of memory)

}  // namespace cg
