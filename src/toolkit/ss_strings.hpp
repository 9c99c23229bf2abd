// Secondary-structure letters ("H", "S", "L") without a rebuilt backbone:
// from C-alpha distances, bond angles and dihedrals (assign_ss_from_ca), or from
// the phi/psi angles and a matrix of hydrogen-bond distances (assign_ss_from_backbone),
// both finished by the same smoothing and end rules.
#pragma once
#include <span>
#include <string>

#include "core/structure.hpp"
#include "toolkit/square_matrix.hpp"

namespace cg {

namespace ss_const {
// assign_ss_from_ca: helix window |D(i,i+3) - 5.0| <= 0.6 (single precision),
// bond angles within 15 of 90 degrees, dihedrals within 25 of -130 degrees.
inline constexpr double ca_helix_d3 = 5.0;
inline constexpr double ca_helix_d3_tol = 0.6000000238418579;
inline constexpr double ca_helix_angle = 90.0;
inline constexpr double ca_helix_angle_tol = 15.0;
inline constexpr double ca_helix_dihedral = -130.0;
inline constexpr double ca_helix_dihedral_tol = 25.0;
// assign_ss_from_ca strands: CA contact below 5.5 A, bond angles of 95 degrees or more.
inline constexpr double ca_strand_contact = 5.5;
inline constexpr double ca_strand_angle = 95.0;
// assign_ss_from_backbone: a pair distance below 3.5 A is a hydrogen-bonded contact.
inline constexpr double str_contact = 3.5;
// assign_ss_from_backbone helix window, radians (single-precision constants widened):
// psi within 60 degrees of -40, phi within 60 degrees of -60.
inline constexpr double str_psi_centre = 0.6981317059992183;  // 40 degrees
inline constexpr double str_phi_centre = 1.0471975824055166;  // 60 degrees
inline constexpr double str_window = 1.0471975824055166;      // 60 degrees
}  // namespace ss_const

// d: CA(i)-CA(j) distances (elements i < j read); a: CA bond angles and t:
// CA dihedrals, degrees, a[i-1] for residue i. Writes ss of residues 1..n.
// Partners beyond the chain ends count as no contact.
void assign_ss_from_ca(Structure& residues, const SquareMatrix<double>& d,
                       std::span<const double> a, std::span<const double> t);

// d(a, b) < 3.5 marks a hydrogen-bonded pair (a, b); reads phi and psi of
// the records. Writes ss of residues 1..n. Partners beyond the chain ends
// count as no contact.
void assign_ss_from_backbone(Structure& residues, const SquareMatrix<double>& d);

// The inputs of assign_ss_from_ca from the C-alpha trace of residues 1..n: d(i, j)
// the CA distances (i < j), a(i) the bond angle CA(i-1)-CA(i)-CA(i+1) and
// t(i) the virtual dihedral CA(i-1)..CA(i+2), both in degrees. The dihedral
// is measured from the trans arrangement (the IUPAC dihedral shifted by 180
// degrees into [-180, 180]), the reference in which assign_ss_from_ca's helix
// window sits at -130 (an alpha helix has an IUPAC CA dihedral near +50).
// Ends without a defined value get 0.0, which no helix or strand test
// accepts.
void ca_descriptors(const Structure& residues, SquareMatrix<double>& d, std::span<double> a,
                    std::span<double> t);

// The smoothing and end rules shared by both assignments, on s[1..n]
// (s[0] unused): lone letters take their neighbours' letter or become loop.
void smooth_ss_letters(int n, std::string& s);

}  // namespace cg
