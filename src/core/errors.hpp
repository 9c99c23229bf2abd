// InputError: a file that cannot be used, with a message that names the file
// and, where there is one, the line.
#pragma once
#include <stdexcept>
#include <string>

namespace cg {

struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The parameter tables a command needs could not be loaded.
struct TablesError : InputError {
  using InputError::InputError;
};

}  // namespace cg
