// Moves on C-alpha traces the decoy generator is built from: internal
// coordinates and the rebuild from them, clash relief, crankshaft
// rotations, closing the gaps of a partial model, template models.
#pragma once
#include <vector>

#include "core/vec3.hpp"

namespace cg {

// Internal coordinates of a C-alpha trace; index i: atom i (0-based) placed
// from atoms i-1, i-2, i-3 (zero for the first three).
struct InternalCoords {
  std::vector<double> length, angle, torsion;
};
InternalCoords internal_of(const std::vector<Vec3>& ca);

// The trace rebuilt from its first three atoms and `ic`.
std::vector<Vec3> rebuild(const std::vector<Vec3>& ca, const InternalCoords& ic);

// Dihedral angle p1-p2-p3-p4, radians.
double torsion(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4);

// Pushes apart C-alpha pairs (three or more apart in sequence) closer than
// `clash` and restores the bond lengths `bond[i]` (link i-1..i),
// alternately, until both hold. Returns false when that does not settle.
bool relieve_clashes(std::vector<Vec3>& ca, const std::vector<double>& bond, double clash);

double radius_of_gyration(const std::vector<Vec3>& ca);

// Rotates atoms lo+1 .. hi-1 by `angle` about the axis through atoms lo and
// hi (a crankshaft move: every bond length and every other atom stay put).
void crankshaft(std::vector<Vec3>& ca, int lo, int hi, double angle);

// The C-alpha trace of a model of `n` residues from positions `known[i]`
// (true where pos[i] is set): internal gaps are filled by an arc between
// the flanking known atoms (long enough for 3.8 A steps, bulging away from
// the centre of the chain), the ends continue straight, and then bond
// lengths are brought to 3.8 A and atoms three or more apart kept 3.5 A
// apart. Empty when nothing is known.
std::vector<Vec3> close_gaps(std::vector<Vec3> pos, const std::vector<char>& known);

// A template-based model of a native of `n` residues on `templ` given the
// alignment (partner[i]: template residue of native residue i, or -1) and
// the template atoms already moved onto the native frame. Where the
// template gap between two aligned residues is as long as the native one,
// the template atoms fill it; other gaps go to close_gaps.
std::vector<Vec3> template_model(int n, const std::vector<int>& partner, const std::vector<Vec3>& templ);

}  // namespace cg
