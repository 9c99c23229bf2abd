// Scoring a bare C-alpha trace held in memory (coordinates and a one-letter
// sequence) as a file of C-alpha atoms alone would be scored: the entry
// point for callers that have no structure file, such as the Python module.
#pragma once
#include <ostream>
#include <string_view>
#include <vector>

#include "core/vec3.hpp"
#include "driver/result_writer.hpp"
#include "driver/score_run.hpp"

namespace cg {

// The residue type code of a one-letter amino-acid code, upper or lower
// case; X (an unknown residue) is glycine's type, as the readers give a
// residue name that is none of the twenty. 0 for any other letter.
int residue_type_of_letter(char letter);

// One row for the trace: residues of the types `sequence` names, each with
// its C-alpha at ca[i] and no other atom. Status too_small / too_large as
// for a file; the row is named `name`. Throws InputError when the sequence
// and the coordinates differ in length or a letter is not one of the
// twenty nor X (residue_type_of_letter). Scoring messages go to `err`.
// With `residue_rows` the per-residue rows of an ok row are appended there:
// chain A, residues numbered from 1, named by their type (X: UNK, as a file
// that names the residue so). With a quality model in `set` the row
// carries quality and native_z and the residue rows local_quality; with an
// orientation table, orientation, extended_total and half_sphere.
ResultRow score_ca_trace(const std::vector<Vec3>& ca, std::string_view sequence,
                         std::string_view name, const ScoringSet& set, ScoringScratch& scratch,
                         std::ostream& err, std::vector<ResidueRow>* residue_rows = nullptr);

}  // namespace cg
