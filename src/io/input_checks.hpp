// Checks on what was read, before anything is computed from it: a structure
// whose C-alpha trace has holes, coincident atoms or coordinates no PDB file
// can hold gives no number, and names with control bytes are not opened.
// Each check returns an empty string when the input passes, otherwise the
// reason, for a warning line.
#pragma once
#include <string>
#include <string_view>

#include "core/structure.hpp"

namespace cg {

// The range of a PDB coordinate field (8 columns, 3 decimals): -999.999 to
// 9999.999. A value outside it cannot be written back in the format's columns
// and, read from a file, only comes from exponent notation no real file uses.
inline constexpr double lowest_pdb_coordinate = -999.999;
inline constexpr double highest_pdb_coordinate = 9999.999;

bool is_pdb_coordinate(double v);

// The widest number the 8-column field holds without an exponent is
// 9999999. (or -9999999): a C-alpha further out than that only comes from
// exponent notation, and its squared distances leave the range where the
// terms' geometry means anything. Within it, a trace is scored (writers of
// large assemblies do print 10002.30 in the field).
inline constexpr double widest_field_coordinate = 9999999.0;
bool is_field_coordinate(double v);

// Residues 1..n as a C-alpha trace to score: at least `min_with_ca` residues
// have their CA (one without is scored as a chain break), each CA coordinate
// is within the field's reach, and no two CAs sit at the same point (the angles and
// directions of the terms are undefined there).
std::string calpha_trace_fault(const Structure& residues, int min_with_ca);

// Every atom present in residues 1..n has PDB coordinates.
std::string atom_coordinate_fault(const Structure& residues);

// True when the name holds a byte below 32 or DEL: such a name is cut at a
// NUL by the system, and printed raw it corrupts the output.
bool has_control_byte(std::string_view name);

// The name with each control byte written as \xHH, for messages.
std::string printable_name(std::string_view name);

}  // namespace cg
