#include "io/pdb_reader.hpp"
// Placeholder: implemented with the structure I/O subsystem.
namespace cg {}
