// Residue assembly: the residues of one model (all its chains, or one) built
// from atom records, by the same rules whatever the file's format, and the
// reader's reports about them as values for the caller to word.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/structure.hpp"
#include "io/atom_records.hpp"

namespace cg {

struct AssemblyOptions {
  int model = 1;         // which model (1: the first of the file)
  int chain = -1;        // index into AtomRecords::chains; -1: every chain, joined
  int max_residues = 0;  // residues stored at most; 0: no limit
};

enum class ReaderNoteKind {
  unknown_atom,      // an atom the residue type has no slot for
  not_a_number,      // the record's residue number or a coordinate is no number
  empty_coordinate,  // a coordinate field is blank or cut short
};

struct ReaderNote {
  ReaderNoteKind kind;
  std::uint32_t record;  // index into AtomRecords::atoms
  // unknown_atom: the atom name as looked up (PDB columns 14-16, amide
  // names repaired) and the type of the residue it came with.
  std::array<char, 3> atom_name{' ', ' ', ' '};
  int residue_type = 0;
};

// Residues of a modified amino acid read as their parent, by name.
struct ModifiedCount {
  std::array<char, 3> name{' ', ' ', ' '};
  int parent = 0;  // residue type code
  int residues = 0;
};

struct ResidueAssembly {
  // Residues of the selection, those past max_residues counted too.
  int residues = 0;
  bool over_capacity = false;  // more than max_residues: only the first are stored
  // Per stored residue: index into AtomRecords::atoms of its first record.
  std::vector<std::uint32_t> first_record;
  std::vector<ReaderNote> notes;  // in file order, none past max_residues
  std::vector<ModifiedCount> modified;
  int nucleotides = 0;  // residues of DNA or RNA in the polymer, left out
  int solvent = 0;      // residues of water or ions among ATOM records, left out

  int stored() const { return static_cast<int>(first_record.size()); }
  void clear() {
    residues = 0;
    over_capacity = false;
    first_record.clear();
    notes.clear();
    modified.clear();
    nucleotides = 0;
    solvent = 0;
  }
};

// Replaces what `residues` held with the residues of the selection, in
// file order. A residue starts where the residue number, the insertion code
// or the residue type changes (chains are told apart by these alone); an
// acetyl cap before the first residue, C-terminal caps (NME, NHE, NH2),
// hydrogens, and alternate locations other than the first met in a residue
// are left out. Records of the polymer (ATOM) are residues by their name
// (unknown names read as glycine); HETATM records only when they are a known
// modified amino acid, read as their parent (io/modified_residues.hpp);
// excluded records, the nucleotides of DNA and RNA, and waters and ions
// written as ATOM records never.
void assemble_residues(const AtomRecords& records, const AssemblyOptions& options,
                       Structure& residues, ResidueAssembly& out);

// True for the residue names of waters and ions (blank-padded or not), as
// the archive and molecular-dynamics programs write them.
bool is_solvent_or_ion(std::string_view name3);

// True for the names whose ATOM records never make a residue of the trace:
// nucleotides of DNA and RNA, waters and ions, C-terminal caps.
bool never_a_residue(std::string_view name3);

// The author's names of a stored residue: chain, number with insertion code,
// residue name as the file writes it.
struct ResidueId {
  std::string chain;
  std::string number;
  std::string name;
};
ResidueId residue_id(const AtomRecords& records, const ResidueAssembly& assembly, int residue);

// "chain A residue 45" (with the insertion code, if any; "(blank)" for a
// blank chain name).
std::string residue_label(const AtomRecords& records, const ResidueAssembly& assembly, int residue);

// How reports are worded: `classic` as the scoring run has always printed
// them among its result lines; `located` one line each, starting with the
// file and the position ("FILE: line 12: ...").
enum class NoteStyle { classic, located };

// Writes the reader's reports of one assembly in order, then one line on the
// modified residues read as their parent, if any.
void write_reader_notes(std::ostream& to, const AtomRecords& records, const ResidueAssembly& assembly,
                        NoteStyle style);

}  // namespace cg
