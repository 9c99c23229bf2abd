#include "toolkit/cgtool_commands.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <random>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/fixed_columns.hpp"
#include "driver/diagnostic_text.hpp"
#include "energy/weights.hpp"
#include "geometry/prepare.hpp"
#include "geometry/primitives.hpp"
#include "geometry/work_arrays.hpp"
#include "io/input_checks.hpp"
#include "io/pdb_reader.hpp"
#include "io/compressed_file.hpp"
#include "io/pdb_writer.hpp"
#include "io/structure_file.hpp"
#include "params/loader.hpp"
#include "toolkit/dssp_full.hpp"
#include "toolkit/internal_coords.hpp"
#include "toolkit/ss_strings.hpp"
#include "geometry/superpose.hpp"

namespace cg {

namespace {

constexpr double pi = 3.141592653589793;

// PDB columns (from 1) that perturb reads: residue name to insertion code
// (18-27), and the three 8-column coordinates from 31.
constexpr std::size_t pdb_residue_first = 18;
constexpr std::size_t pdb_residue_width = 10;
constexpr int pdb_coordinates_first = 31;
constexpr std::size_t pdb_coordinates_end = 54;

// Reads a structure; an empty file, one beyond the residue capacity or the
// reader's limits, and one with a coordinate outside the PDB range (nothing
// sound can be computed from it nor written back) are errors. The reader's
// reports (unknown atoms) go to err.
int read_structure(const std::string& file, Structure& residues, std::ostream& err) {
  const ImportStatus status = import_pdb(max_residues, file, residues, err);
  if (!status.refused.empty()) throw InputError(status.refused);
  if (status.over_capacity)
    throw InputError(file + ": more than " + std::to_string(max_residues) + " residues");
  if (status.n == 0) throw InputError(file + ": no residues (no ATOM records)");
  const std::string fault = atom_coordinate_fault(residues);
  if (!fault.empty()) throw InputError(file + ": " + fault);
  return status.n;
}

// Writes the structure as a PDB file, unless a coordinate would not fit the
// format's columns (it would be written as asterisks).
void write_structure(const Structure& residues, const std::string& file, const char* what) {
  const std::string fault = atom_coordinate_fault(residues);
  if (!fault.empty())
    throw InputError(file + ": not written: " + what + " " + fault);
  export_pdb(residues, file);
}

std::string residue_label(const Structure& r, int i) {
  return std::to_string(i) + " (" + std::string(residue_name(r(i).type)) + ")";
}

std::string slot_name(const Structure& r, int i, int slot) {
  std::string name(slot_atom_name(slot, r(i).type));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

void cgtool_rmsd(const RmsdRequest& request, std::ostream& out, std::ostream& err) {
  Structure reference, model;
  const int n = read_structure(request.reference, reference, err);
  const int n_model = read_structure(request.model, model, err);
  if (n != n_model)
    throw InputError(request.model + ": " + std::to_string(n_model) + " residues, but " + request.reference +
                     " has " + std::to_string(n) + "; both must hold the same residues in the same order");

  // Every atom that the method pairs in the model needs its counterpart in
  // the reference: the comparison would otherwise use a placeholder.
  int differing_types = 0;
  for (int i = 1; i <= n; ++i) {
    if (reference(i).type != model(i).type) ++differing_types;
    for (int slot = 1; slot <= max_slots; ++slot)
      if (model(i).has(slot) && !reference(i).has(slot) && rmsd_selects(request.method, i, n, slot))
        throw InputError(request.reference + ": atom " + slot_name(model, i, slot) + " of residue " +
                         residue_label(model, i) + " is missing but present in " + request.model +
                         " (method " + std::to_string(request.method) + " compares it)");
  }
  if (differing_types > 0)
    err << "cgtool: warning: residue names differ at " << differing_types << " positions between "
        << request.reference << " and " << request.model << "\n";

  double rmsd = 0.0;
  protein_rmsd(reference, model, rmsd, request.method, request.fit ? 1 : 0);
  if (std::isnan(rmsd))
    throw InputError(request.model + ": no atom to compare (method " + std::to_string(request.method) +
                     " selects none of its atoms)");
  char line[64];
  std::snprintf(line, sizeof line, "%.6f\n", rmsd);
  out << line;
  if (request.fit && !request.fitted_out.empty())
    write_structure(model, request.fitted_out, "the superimposed model has");
}

void cgtool_ss(const std::string& file, bool ca_only, std::ostream& out, std::ostream& err) {
  Structure residues;
  const int n = read_structure(file, residues, err);

  int incomplete = 0;
  for (int i = 1; i <= n; ++i) {
    const Residue& r = residues(i);
    if (ca_only ? !r.has(slot_ca) : !(r.has(slot_n) && r.has(slot_ca) && r.has(slot_c) && r.has(slot_o)))
      ++incomplete;
  }
  if (incomplete > 0)
    err << "cgtool: warning: " << file << ": " << incomplete << " of " << n << " residues lack "
        << (ca_only ? "CA" : "N, CA, C or O") << "; their letters are unreliable"
        << (ca_only ? "" : " (use --ca for C-alpha traces)") << "\n";

  if (ca_only) {
    SquareMatrix<double> d(n);
    std::vector<double> a(n), t(n);
    ca_descriptors(residues, d, a, t);
    assign_ss_from_ca(residues, d, a, t);
  } else {
    SquareMatrix<std::int32_t> pairing(n, 0);
    dssp(residues, pairing, true);
  }
  std::string letters(static_cast<std::size_t>(n), 'L');
  for (int i = 1; i <= n; ++i) letters[i - 1] = residues(i).ss;
  out << letters << "\n";
}

void cgtool_dihedrals(const std::string& file, std::ostream& out, std::ostream& err) {
  Structure residues;
  const int n = read_structure(file, residues, err);
  internal_coordinates(residues);

  auto backbone = [&](int i) {
    return residues(i).has(slot_n) && residues(i).has(slot_ca) && residues(i).has(slot_c);
  };
  // Residues i-1 and i are bonded when both backbones are present and the
  // peptide C-N distance shows no chain break.
  auto bonded = [&](int i) {
    return i >= 2 && backbone(i - 1) && backbone(i) &&
           point_distance(residues(i - 1).atom(slot_c), residues(i).atom(slot_n)) <= dssp_const::peptide_break;
  };
  auto angle = [](bool defined, double radians) {
    char field[16];
    if (defined)
      std::snprintf(field, sizeof field, "%9.3f", radians / pi * 180.0);
    else
      std::snprintf(field, sizeof field, "%9s", "n/a");
    return std::string(field);
  };
  for (int i = 1; i <= n; ++i) {
    const Residue& r = residues(i);
    const bool phi_ok = bonded(i);
    const bool psi_ok = i < n && bonded(i + 1);
    char head[32];
    std::snprintf(head, sizeof head, "%5d %s", i, std::string(residue_name(r.type)).c_str());
    out << head << angle(phi_ok, r.phi) << angle(psi_ok, r.psi) << (phi_ok && r.cis_peptide ? "  1" : "  0")
        << "\n";
  }
}

void cgtool_rebuild(const std::string& file, const std::string& out_file, const std::string& data_dir,
                    std::ostream& /*out*/, std::ostream& err) {
  Structure residues;
  const int n = read_structure(file, residues, err);
  // The backbone tables are looked up from C-alpha angles and dihedrals,
  // which need three residues.
  if (n < 3) throw InputError(file + ": " + std::to_string(n) + " residues; rebuilding needs at least 3");
  for (int i = 1; i <= n; ++i)
    if (!residues(i).has(slot_ca)) throw InputError(file + ": residue " + residue_label(residues, i) + " has no CA");

  std::optional<EnergyTables> tables_read;
  try {
    tables_read.emplace(load_parameter_dir(data_dir));
  } catch (const InputError& e) {
    throw TablesError(e.what());
  }
  const EnergyTables& tables = *tables_read;

  // With every term weight at zero the preparation stops after rebuilding
  // the backbone: it keeps the CAs, resets every other atom and places N, C,
  // O and CB.
  const Weights none = Weights::all_off();
  WorkArrays work(n);
  Diagnostics diagnostics;
  prepare_structure(residues, work, tables, prep_needs(none), diagnostics);
  write_diagnostics(err, diagnostics);
  write_structure(residues, out_file, "the rebuilt structure has");
}

void cgtool_perturb(const PerturbRequest& request, std::ostream& /*out*/, std::ostream& err) {
  // The structure is read as the scorer reads it, so that a file it cannot
  // use is refused here; the output is the file's own text with only the
  // coordinates of ATOM records changed, so that chains, numbering and
  // every other record stay as they were.
  Structure residues;
  read_structure(request.file, residues, err);
  // A gzipped file is perturbed as its text; an mmCIF file is written out
  // as the PDB records of its first model.
  AtomRecords records;
  read_structure(request.file, records, {.limits = {}, .first_model_only = true});
  std::istringstream in(records.format == StructureFormat::mmcif
                            ? atom_records_as_pdb(records, 1)
                            : read_file_bytes(request.file, "PDB file", default_max_structure_bytes).bytes);
  std::mt19937_64 random(request.seed);
  std::normal_distribution<double> offset(0.0, request.sigma);
  std::string text, line, residue_id;
  int residue = 0;  // ATOM residues seen, in file order
  bool moved_any = false;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (line.starts_with("ENDMDL")) residue = std::numeric_limits<int>::max() / 2;  // later models stay
    if (line.starts_with("ATOM") && line.size() >= pdb_coordinates_end) {
      // A residue is a run of records with the same name, chain, number and insertion code.
      if (line.compare(pdb_residue_first - 1, pdb_residue_width, residue_id) != 0) {
        residue_id = line.substr(pdb_residue_first - 1, pdb_residue_width);
        ++residue;
      }
      if (residue >= request.first && (request.last == 0 || residue <= request.last)) {
        std::string moved;
        for (int c = 0; c < 3; ++c) {
          double x = 0.0;
          if (!read_real(line, pdb_coordinates_first + 8 * c, 8, 3, x))
            throw InputError(request.file + ": line " + std::to_string(number) + ": coordinate not a number");
          const std::string field = format_fixed(x + offset(random), 8, 3);
          if (field.find('*') != std::string::npos)
            throw InputError(request.out_file + ": not written: a moved coordinate of line " + std::to_string(number) +
                             " would not fit its columns");
          moved += field;
        }
        line.replace(pdb_coordinates_first - 1, moved.size(), moved);
        moved_any = true;
      }
    }
    text += line;
    text += '\n';
  }
  if (!moved_any)
    throw InputError(request.file + ": no residue " + std::to_string(request.first) + " to move (it has " +
                     std::to_string(residue) + ")");
  std::ofstream out(request.out_file, std::ios::binary | std::ios::trunc);
  if (!out || !(out << text).flush()) throw InputError(request.out_file + ": cannot be written");
}

}  // namespace cg
