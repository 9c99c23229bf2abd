#include "io/residue_assembly.hpp"

#include <algorithm>

#include "core/fixed_columns.hpp"
#include "core/text_fields.hpp"
#include "io/modified_residues.hpp"

namespace cg {
namespace {

using Name3 = std::array<char, 3>;

std::string_view view(const Name3& name) { return {name.data(), name.size()}; }

// Three characters as one number, for comparisons without a call.
constexpr std::uint32_t packed(char a, char b, char c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16;
}
std::uint32_t packed(const Name3& n) { return packed(n[0], n[1], n[2]); }
std::uint32_t packed(std::string_view n) { return packed(n[0], n[1], n[2]); }

constexpr std::uint32_t blank_name = packed(' ', ' ', ' ');
constexpr std::uint32_t acetyl_cap = packed('A', 'C', 'E');

// The slot names of every residue type, packed: slot_of without a string
// comparison per slot (the reader looks up every atom of every file).
class PackedSlots {
 public:
  PackedSlots() {
    for (int t = 1; t <= n_residue_types; ++t)
      for (int k = 1; k <= max_slots; ++k) names_[t - 1][k - 1] = packed(slot_atom_name(k, t));
  }
  // The first slot k of type t named `name`, or 0 (as slot_of).
  int operator()(std::uint32_t name, int t) const {
    const std::array<std::uint32_t, max_slots>& slots = names_[static_cast<std::size_t>(t) - 1];
    for (int k = 0; k < max_slots; ++k)
      if (slots[static_cast<std::size_t>(k)] == name) return k + 1;
    return 0;
  }

 private:
  std::array<std::array<std::uint32_t, max_slots>, n_residue_types> names_{};
};

const PackedSlots& packed_slots() {
  static const PackedSlots slots;
  return slots;
}

// Four atom names that some programs write for the amide groups of Asn and
// Gln (A for "either N or O") and the names under which they are stored.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> amide_renames{{
    {"AD1", "OD1"}, {"AD2", "ND2"}, {"AE1", "OE1"}, {"AE2", "NE2"}}};

void rename_amide(Name3& name) {
  for (const auto& [from, to] : amide_renames)
    if (view(name) == from) {
      std::copy(to.begin(), to.end(), name.begin());
      return;
    }
}

// Atoms that have no slot but are dropped without a report: the terminal
// oxygen, and the pseudo-atoms (Q) and deuterium/hydrogen names shifted one
// column (D) that NMR files carry.
bool skipped_silently(const Name3& name) {
  return view(name) == "OXT" || name[0] == 'Q' || name[0] == 'D';
}

// The standard nucleotides of DNA and RNA, as PDB (right-aligned) and mmCIF
// (left-aligned) files name them: a nucleic-acid chain is a polymer of the
// file's, but none of its residues has a C-alpha trace to score, and reading
// them as glycine would put residues without a C-alpha into the chain.
bool is_nucleotide(std::string_view name3) {
  const std::string_view name = trim_blanks(name3);
  for (std::string_view n : {"A", "C", "G", "U", "I", "T", "N", "DA", "DC", "DG", "DT", "DI", "DU", "DN"})
    if (name == n) return true;
  return false;
}

// The C-terminal caps that molecular-dynamics files put after a chain as
// residues of their own, written as ATOM records (N-methylamide, amide): no
// C-alpha, so no residue of the trace. (The acetyl cap has its own rule.)
bool is_cap(std::string_view name3) {
  const std::string_view name = trim_blanks(name3);
  return name == "NME" || name == "NHE" || name == "NH2";
}

// The names force fields give the standard amino acids in their protonation
// states (AMBER: HID HIE HIP CYX CYM ASH GLH LYN; CHARMM: HSD HSE HSP), as
// molecular-dynamics files write them in ATOM records; the archive's HETATM
// records mean other compounds by some of them (HSE is homoserine there).
int force_field_parent(std::string_view name3) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> names{{
      {"HID", "HIS"}, {"HIE", "HIS"}, {"HIP", "HIS"}, {"HSD", "HIS"}, {"HSE", "HIS"}, {"HSP", "HIS"},
      {"CYX", "CYS"}, {"CYM", "CYS"}, {"ASH", "ASP"}, {"GLH", "GLU"}, {"LYN", "LYS"}}};
  for (const auto& [name, parent] : names)
    if (name == name3) return residue_type_code(parent);
  return 0;
}

}  // namespace

bool never_a_residue(std::string_view name3) {
  return is_nucleotide(name3) || is_cap(name3) || is_solvent_or_ion(name3);
}

bool is_solvent_or_ion(std::string_view name3) {
  const std::string_view name = trim_blanks(name3);
  // Waters: the archive's, AMBER's, GROMACS's, CHARMM's (TIP3 cut to three
  // characters) and other water models'.
  for (std::string_view n : {"HOH", "WAT", "H2O", "DOD", "D2O", "SOL", "TIP", "TP3", "TP4", "TP5", "T3P", "T4P",
                             "T5P", "SPC", "OPC"})
    if (name == n) return true;
  // Ions by element, and as AMBER (Na+, Cl-) and CHARMM (SOD, CLA, POT, CAL)
  // name them.
  for (std::string_view n : {"NA", "CL", "K", "MG", "CA", "ZN", "LI", "RB", "CS", "F", "BR", "I", "IOD", "MN",
                             "FE", "CU", "CO", "NI", "CD", "BA", "SR", "Na+", "Cl-", "K+", "Li+", "Rb+", "Cs+",
                             "NA+", "CL-", "MG2", "Mg+", "ZN2", "Zn+", "SOD", "CLA", "POT", "CAL", "LIT", "RUB",
                             "CES", "BAR"})
    if (name == n) return true;
  return false;
}

namespace {

// The type a record's residue is read as, with the name last looked up
// kept at hand (the records of a residue repeat its name). `parent` is set
// for a modified amino acid read as its parent; 0 for a hetero record that
// is no residue.
class TypeLookup {
 public:
  int operator()(const AtomRecord& a, bool& modified) {
    const std::uint32_t name = packed(a.residue_name);
    if (name != name_) {
      name_ = name;
      classify(a.residue_name_view());
    }
    modified = parent_ != 0;
    if (a.kind == RecordKind::hetero) return parent_;
    return standard_;
  }
  // What the last name looked up is when it reads as no residue.
  bool solvent() const { return solvent_; }
  bool cap() const { return cap_; }

 private:
  void classify(std::string_view name) {
    solvent_ = false;
    cap_ = false;
    // One of the twenty (nearly every residue): no list to search.
    if (residue_names.find(name) % 4 == 0) {
      parent_ = 0;
      standard_ = residue_type_code(name);
      return;
    }
    parent_ = modified_residue_parent(name);
    const int force_field = force_field_parent(name);
    standard_ = parent_ != 0 ? parent_ : force_field != 0 ? force_field : residue_type_code(name);
    solvent_ = is_solvent_or_ion(name);
    cap_ = is_cap(name);
    if (is_nucleotide(name) || solvent_ || cap_) standard_ = 0;
  }

  std::uint32_t name_ = 0xffffffff;  // no residue name packs to this (24 bits)
  int parent_ = 0;
  int standard_ = 0;
  bool solvent_ = false;
  bool cap_ = false;
};

void count_modified(std::vector<ModifiedCount>& counts, const Name3& name, int parent) {
  for (ModifiedCount& c : counts)
    if (c.name == name) {
      ++c.residues;
      return;
    }
  counts.push_back({name, parent, 1});
}

}  // namespace

void assemble_residues(const AtomRecords& records, const AssemblyOptions& options,
                       Structure& residues, ResidueAssembly& out) {
  residues.clear();
  out.clear();
  TypeLookup type_of;
  const PackedSlots& slot_named = packed_slots();
  Residue spare;            // where residues past the limit are built, to be counted only
  Residue* current = nullptr;
  bool current_modified = false;
  long stored = 0;          // atoms stored so far
  std::int32_t current_number = 0;
  char current_insertion = ' ';
  char chosen_alt_loc = ' ';
  std::int32_t last_left_out_number = 0;
  char last_left_out_insertion = ' ';
  std::uint32_t last_left_out_name = 0;
  const std::size_t count = records.atoms.size();
  for (std::size_t i = 0; i < count; ++i) {
    const AtomRecord& a = records.atoms[i];
    if (a.model != options.model || (options.chain >= 0 && a.chain != options.chain)) continue;
    if (a.kind == RecordKind::excluded) continue;
    bool modified = false;
    const int t = type_of(a, modified);
    if (t == 0) {
      // A HETATM record of no known amino acid (water, ligand, ion), or an
      // ATOM record of a nucleotide, a water or an ion (molecular-dynamics
      // files write their solvent as ATOM records) or a cap; nucleotides and
      // waters and ions are counted by residue for the report.
      if (a.kind == RecordKind::polymer && !out.over_capacity && !type_of.cap()) {
        int& count = type_of.solvent() ? out.solvent : out.nucleotides;
        if (count == 0 || a.number != last_left_out_number || a.insertion != last_left_out_insertion ||
            packed(a.residue_name) != last_left_out_name) {
          ++count;
          last_left_out_number = a.number;
          last_left_out_insertion = a.insertion;
          last_left_out_name = packed(a.residue_name);
        }
      }
      continue;
    }
    if (out.residues == 0 && packed(a.residue_name) == acetyl_cap) continue;  // acetyl cap before the chain
    Name3 atom_name{a.atom_name[1], a.atom_name[2], a.atom_name[3]};
    if (a.hydrogen || atom_name[0] == 'H') continue;
    const bool reporting = !out.over_capacity;
    if (a.fault != RecordFault::none) {
      if (reporting)
        out.notes.push_back({a.fault == RecordFault::not_a_number ? ReaderNoteKind::not_a_number
                                                                  : ReaderNoteKind::empty_coordinate,
                             static_cast<std::uint32_t>(i)});
      continue;
    }

    // Residue boundary: chains are told apart only by number, insertion code
    // or type; until an atom is stored every record starts a residue.
    if (stored == 0 || a.number != current_number || a.insertion != current_insertion ||
        t != current->type) {
      ++out.residues;
      if (options.max_residues > 0 && out.residues > options.max_residues) {
        out.over_capacity = true;
        spare = Residue{};
        current = &spare;
      } else {
        current = &residues.add();
        out.first_record.push_back(static_cast<std::uint32_t>(i));
        if (modified) count_modified(out.modified, a.residue_name, t);
      }
      current->type = t;
      for (int k = 1; k <= max_slots; ++k) current->atom(k)[0] = missing;
      current_modified = modified;
      current_number = a.number;
      current_insertion = a.insertion;
      chosen_alt_loc = ' ';
    }

    // Of the alternate conformers only the first met in the residue is kept;
    // atoms without an indicator always are.
    if (chosen_alt_loc == ' ' && a.alt_loc != ' ') chosen_alt_loc = a.alt_loc;
    if (a.alt_loc != ' ' && a.alt_loc != chosen_alt_loc) continue;

    if (atom_name[0] == 'A') rename_amide(atom_name);
    // A blank name would match an unused slot; it names no atom.
    const std::uint32_t name = packed(atom_name);
    const int k = name == blank_name ? 0 : slot_named(name, t);
    if (k != 0) {
      current->atom(k) = a.position;
      ++stored;
      continue;
    }
    // The extra atoms of a modified residue (its selenium, phosphate, ...)
    // are what makes it modified: no report.
    if (current_modified || skipped_silently(atom_name) || !reporting) continue;
    out.notes.push_back({ReaderNoteKind::unknown_atom, static_cast<std::uint32_t>(i), atom_name,
                         current->type});
  }
}

ResidueId residue_id(const AtomRecords& records, const ResidueAssembly& assembly, int residue) {
  ResidueId id;
  if (residue < 1 || residue > assembly.stored()) return id;
  const AtomRecord& a = records.atoms[assembly.first_record[static_cast<std::size_t>(residue) - 1]];
  id.chain = records.chains[static_cast<std::size_t>(a.chain)];
  id.number = std::to_string(a.number);
  if (a.insertion != ' ') id.number += a.insertion;
  id.name = std::string(trim_blanks(a.residue_name_view()));
  return id;
}

std::string residue_label(const AtomRecords& records, const ResidueAssembly& assembly, int residue) {
  if (residue < 1 || residue > assembly.stored()) return "residue ?";
  const ResidueId id = residue_id(records, assembly, residue);
  return "chain " + (id.chain.empty() ? std::string("(blank)") : id.chain) + " residue " + id.number;
}

void write_reader_notes(std::ostream& to, const AtomRecords& records, const ResidueAssembly& assembly,
                        NoteStyle style) {
  const std::string_view position = position_word(records.format);
  for (const ReaderNote& note : assembly.notes) {
    const AtomRecord& a = records.atoms[note.record];
    const auto located = [&]() -> std::ostream& {
      return to << records.path << ": " << position << ' ' << a.source << ": ";
    };
    switch (note.kind) {
      case ReaderNoteKind::unknown_atom:
        if (style == NoteStyle::classic) {
          to << " unknown atom type in residue " << a.residue_name_view() << " : " << view(note.atom_name)
             << '\n'
             << free_format_int(note.residue_type) << '\n';
        } else if (a.atom_name[0] != 'H' && a.atom_name[0] != 'D') {
          // Four-character hydrogen names start in column 13 ("HG12"):
          // hydrogens too, so not reported in the located form.
          located() << "unknown atom " << view(note.atom_name) << " in residue " << a.residue_name_view()
                    << ", atom skipped\n";
        }
        break;
      case ReaderNoteKind::not_a_number:
      case ReaderNoteKind::empty_coordinate: {
        const char* what = note.kind == ReaderNoteKind::not_a_number
                               ? "residue number or coordinates not a number, ATOM record skipped\n"
                               : "coordinate field empty or cut short, ATOM record skipped\n";
        if (style == NoteStyle::classic)
          to << " warning: " << records.path << ' ' << position << ' ' << a.source << ": " << what;
        else if (records.format == StructureFormat::mmcif)
          located() << "residue number or coordinates not a number, atom site skipped\n";  // an mmCIF row
        else
          located() << what;
        break;
      }
    }
  }
  if (assembly.nucleotides > 0) {
    if (style == NoteStyle::classic) to << " warning: ";
    to << records.path << ": " << assembly.nucleotides
       << (assembly.nucleotides == 1 ? " nucleotide" : " nucleotides")
       << " of DNA or RNA left out (only the protein is scored)\n";
  }
  if (assembly.solvent > 0) {
    if (style == NoteStyle::classic) to << " warning: ";
    to << records.path << ": " << assembly.solvent
       << (assembly.solvent == 1 ? " water or ion" : " waters and ions")
       << " written as ATOM records left out\n";
  }
  if (assembly.modified.empty()) return;
  int total = 0;
  std::string which;
  for (const ModifiedCount& m : assembly.modified) {
    total += m.residues;
    if (!which.empty()) which += ", ";
    which += std::string(view(m.name)) + " as " + std::string(residue_name(m.parent)) + " (" +
             std::to_string(m.residues) + ")";
  }
  if (style == NoteStyle::classic) to << " warning: ";
  to << records.path << ": " << total << (total == 1 ? " modified residue" : " modified residues")
     << " read as standard amino acids: " << which << '\n';
}

}  // namespace cg
