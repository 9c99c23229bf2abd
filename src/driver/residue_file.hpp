// The file cgscore --per-residue writes: the header, then the per-residue
// rows of every structure scored, in the order of the result rows.
#pragma once
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "driver/residue_rows.hpp"
#include "energy/weights.hpp"

namespace cg {

// Creates (or empties) `path` as `file` and writes the header, with the
// weighted columns when `weighted`. Throws InputError when the file cannot
// be created.
void open_residue_file(std::ofstream& file, const std::string& path, bool weighted);

// Writes `rows`, with `weights` their weighted shares too, and empties the list.
void write_residue_rows(std::ostream& to, std::vector<ResidueRow>& rows, const Weights* weights);

// Flushes `file`, named `path`. Throws InputError when the rows could not
// all be written.
void finish_residue_file(std::ofstream& file, const std::string& path);

}  // namespace cg
