#include "io/pdb_writer.hpp"
// Placeholder: implemented with the structure I/O subsystem.
namespace cg {}
