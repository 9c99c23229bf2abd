// AtomRecords: the atoms of one structure file as both readers leave them,
// whatever the format (PDB or mmCIF, plain or gzipped): one record per atom
// in file order, with its model, chain, residue, name, alternate location,
// position, whether the file counts it as part of the polymer, and where in
// the file it came from. Residues are assembled from these records
// (io/residue_assembly.hpp); no format is ever turned into another format's
// text.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/vec3.hpp"

namespace cg {

enum class StructureFormat { pdb, mmcif };

// What the file says an atom belongs to.
enum class RecordKind : std::uint8_t {
  polymer,  // an ATOM record, or an atom of a polymer entity: a residue of the chain
  hetero,   // a HETATM record: a residue only when it is a known modified amino acid
  excluded  // water, ion, ligand (by the file's entity, or by name): never a residue
};

// A record whose numbers could not be read; it is kept so that reports name
// it in file order, and then skipped.
enum class RecordFault : std::uint8_t {
  none,
  not_a_number,     // residue number or a coordinate is no number
  empty_coordinate  // a coordinate field is blank or cut short by the line end
};

struct AtomRecord {
  Vec3 position{};
  std::int32_t number = 0;   // the author's residue number
  std::uint32_t source = 0;  // line of the PDB file, or row of the atom_site table, from 1
  std::int32_t model = 1;    // 1 for the first model of the file, 2 for the next, ...
  std::int32_t chain = 0;    // index into AtomRecords::chains
  // The atom name as PDB columns 13-16 hold it: names of fewer than four
  // characters start in the second column (" CA ", " OXT"), four-character
  // ones in the first ("HG12").
  std::array<char, 4> atom_name{' ', ' ', ' ', ' '};
  std::array<char, 3> residue_name{' ', ' ', ' '};  // blank-padded, cut to 3
  char insertion = ' ';
  char alt_loc = ' ';
  RecordKind kind = RecordKind::polymer;
  RecordFault fault = RecordFault::none;
  // Told by the file's element column (mmCIF type_symbol H or D); PDB
  // hydrogens are told by their name when residues are assembled.
  bool hydrogen = false;

  std::string_view residue_name_view() const { return {residue_name.data(), residue_name.size()}; }
};

struct AtomRecords {
  std::string path;  // the file read
  StructureFormat format = StructureFormat::pdb;
  std::vector<AtomRecord> atoms;     // ATOM and HETATM records (atom_site rows), file order
  std::vector<std::string> chains;   // chain names (author's), in order of first appearance
  std::vector<int> model_numbers;    // the number model k (from 1) carries in the file
  // mmCIF: data blocks holding an _atom_site table; only the first is read.
  int atom_blocks = 0;
  // Set (naming the file and why) when the file broke a reading limit: it
  // must not be scored, and `atoms` may hold only part of it.
  std::string refused;

  int model_count() const { return static_cast<int>(model_numbers.size()); }
  // Empties the records, keeping their memory for the next file.
  void clear() {
    path.clear();
    format = StructureFormat::pdb;
    atoms.clear();
    chains.clear();
    model_numbers.clear();
    atom_blocks = 0;
    refused.clear();
  }
};

// How reports name a record's position: "line" in a PDB file, "atom_site
// row" in an mmCIF file.
std::string_view position_word(StructureFormat format);

// Chains (indices into records.chains) that have records in model `model`,
// in order of first appearance.
std::vector<int> chains_of_model(const AtomRecords& records, int model);

}  // namespace cg
