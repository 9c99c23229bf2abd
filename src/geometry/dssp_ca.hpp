// Secondary structure ("H", "S", "L") and strand-ladder pairing from the
// backbone rebuilt on a C-alpha trace, and the geometric hydrogen-bond test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/structure.hpp"
#include "core/sparse_rows.hpp"
#include "geometry/work_arrays.hpp"

namespace cg {

// Hydrogen-bond cut-offs: 3.7 and 2.8 A in single precision, widened; both
// angles may deviate from a straight line by at most 90 degrees.
inline constexpr double hbond_no_cutoff = 3.700000047683716;
inline constexpr double hbond_ho_cutoff = 2.799999952316284;
inline constexpr double hbond_angle_cutoff = 90.0;
// Pairs whose C-alphas are farther apart cannot bond; skips the full test.
inline constexpr double hbond_ca_prefilter = 9.0;
// C(i-1)-N(i) distance beyond which the optional break test starts a chain.
inline constexpr double peptide_break = 2.5;

// Hydrogen bond between the C=O of an acceptor and the N-H of a donor.
// d_no is always written; ang only when both distance tests pass.
void geometric_hbond(const Vec3& c, const Vec3& o, const Vec3& n_atom, const Vec3& h, std::int32_t& hb,
                     double& d_no, double& ang);
// Whether geometric_hbond would find the bond (hb = 1), without the values
// it writes: an angle is worked out in full only near the cut-off.
bool hbond_geometry_passes(const Vec3& c, const Vec3& o, const Vec3& n_atom, const Vec3& h);

// Chain-start flags f(1..n) (element 0 unused): f(1) = 1 and, with the break
// test on, every residue whose N lies more than 2.5 A from the preceding C.
std::vector<std::uint8_t> chain_starts(const Structure& residues, bool break_test);
// The same into `f` (its buffer kept).
void chain_starts(const Structure& residues, bool break_test, std::vector<std::uint8_t>& f);

// hb(a, d) = 1 when the C=O of residue a accepts a hydrogen bond from the
// N-H of residue d (amide hydrogens from work.amide_h).
PairFlags ca_hbond_matrix(const Structure& residues, const WorkArrays& work,
                          const std::vector<std::uint8_t>& chain_start);
// The same into `hb`; `bonds` holds the bonds on the way (both buffers kept).
void ca_hbond_matrix(const Structure& residues, const WorkArrays& work, const std::vector<std::uint8_t>& chain_start,
                     PairFlags& hb, std::vector<SparseRows<std::uint8_t>::Cell>& bonds);

// The letters of residues 1..n (character i-1 is residue i) from a
// hydrogen-bond matrix hb(acceptor, donor): 4-turn helices, bridges and
// ladders, 3- and 5-turn helices. Every strand pairing is handed to
// set_pair(i, j, value) in loop order (a later pair overwrites an earlier
// one). The C-alpha and the full-atom assignments share these passes; only
// their hydrogen-bond tests differ.
std::string letters_from_hbonds(int n, const PairFlags& hb, const std::vector<std::uint8_t>& chain_start,
                                const std::function<void(int, int, std::int32_t)>& set_pair);
// The same into `letters`, with the buffers of the passes given (all kept).
void letters_from_hbonds(int n, const PairFlags& hb, const std::vector<std::uint8_t>& chain_start,
                         const std::function<void(int, int, std::int32_t)>& set_pair, SecondaryBuffers& buffers,
                         std::string& letters);

// letters_from_hbonds writing work.sheet_pair (every pairing cleared first).
std::string ss_from_hbonds(int n, const PairFlags& hb, const std::vector<std::uint8_t>& chain_start,
                           WorkArrays& work);

// Writes work.sheet_pair (every pairing) and the ss letter of residues(1..n),
// in work.secondary's buffers.
void dssp_ca(Structure& residues, WorkArrays& work, bool break_test);

}  // namespace cg
