// The record model: both readers give the same atom records, residues are
// assembled from them by one set of rules, and names resolve to the file
// the user meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "io/mmcif_reader.hpp"
#include "io/pdb_reader.hpp"
#include "io/residue_assembly.hpp"
#include "io/structure_file.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;
using TempDir = test::ScopedTempDir;

// A PDB atom record of the columns the reader uses.
std::string pdb_atom(const char* record, const char* name13_16, const char* residue, char chain, int number,
                     double x) {
  char line[96];
  std::snprintf(line, sizeof line, "%-6s    1 %-4s %3s %c%4d    %8.3f%8.3f%8.3f\n", record, name13_16,
                residue, chain, number, x, 0.0, 0.0);
  return line;
}

AtomRecords mmcif(const std::string& text) {
  AtomRecords r;
  r.path = "t.cif";
  parse_mmcif_records(text, r);
  return r;
}

AtomRecords pdb(const std::string& text) {
  AtomRecords r;
  r.path = "t.pdb";
  parse_pdb_records(text, r, {}, false);
  return r;
}

std::string residue_names(const AtomRecords& records, int model = 1, int chain = -1) {
  Structure residues;
  ResidueAssembly assembly;
  assemble_residues(records, {.model = model, .chain = chain}, residues, assembly);
  std::string names;
  for (const Residue& r : residues) names += std::string(residue_name(r.type)) + " ";
  return names;
}

const std::string cif_head =
    "data_t\nloop_\n_atom_site.group_PDB\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
    "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.auth_asym_id\n"
    "_atom_site.auth_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n"
    "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n";

TEST(AtomRecords, MmcifRowsBecomeRecordsAsThePdbColumnsHoldThem) {
  // An integer coordinate (written "20" by some mmCIF writers), a hydrogen,
  // a water, a second alternate location with more digits than the field
  // holds, an x too wide for the field (a large assembly's; once refused as
  // no number, losing the atom), and an x that is no number.
  const AtomRecords r = mmcif(cif_head +
                              "ATOM N N . ALA A 7 ? 1.5 -2.25 20 1\n"
                              "ATOM H H . ALA A 7 ? 1 1 1 1\n"
                              "HETATM O O . HOH A 8 ? 0 0 0 1\n"
                              "ATOM C CA B ALA A 7 A 1234.56789 1e1 3.000 2\n"
                              "ATOM C CB . ALA A 7 ? 123456.789 0.0 0.0 2\n"
                              "ATOM C C . ALA A 7 ? -1234.5678 0.0 0.0 2\n"
                              "ATOM O O . ALA A 7 ? nan 0.0 0.0 2\n");
  ASSERT_EQ(r.atoms.size(), 7u);  // one record per row
  EXPECT_EQ(std::string(r.atoms[0].atom_name.data(), 4), " N  ");
  EXPECT_EQ(r.atoms[0].position, (Vec3{1.5, -2.25, 20.0}));
  EXPECT_TRUE(r.atoms[1].hydrogen);
  EXPECT_EQ(r.atoms[2].kind, RecordKind::hetero);
  EXPECT_EQ(r.atoms[3].alt_loc, 'B');
  EXPECT_EQ(r.atoms[3].insertion, 'A');
  EXPECT_EQ(r.atoms[3].position, (Vec3{1234.568, 10.0, 3.0}));
  EXPECT_EQ(r.atoms[3].model, 2);
  EXPECT_EQ(r.atoms[3].source, 4u);
  EXPECT_EQ(r.atoms[4].fault, RecordFault::none);
  EXPECT_EQ(r.atoms[4].position[0], 123456.789);
  EXPECT_EQ(r.atoms[5].position[0], -1234.568);
  EXPECT_EQ(r.atoms[6].fault, RecordFault::not_a_number);
  // Reported as an mmCIF row, not as a PDB record.
  Structure residues;
  ResidueAssembly assembly;
  assemble_residues(r, {.model = 2}, residues, assembly);
  std::ostringstream notes;
  write_reader_notes(notes, r, assembly, NoteStyle::located);
  EXPECT_EQ(notes.str(), "t.cif: atom_site row 7: residue number or coordinates not a number, atom site skipped\n");
  EXPECT_EQ(r.model_numbers, (std::vector<int>{1, 2}));
  EXPECT_EQ(r.chains, std::vector<std::string>{"A"});
  // Models named otherwise than by a number stay models of their own.
  const AtomRecords named = mmcif(cif_head + "ATOM C CA . ALA A 7 ? 0 0 0 first\n"
                                             "ATOM C CA . ALA A 7 ? 1 0 0 second\n");
  EXPECT_EQ(named.model_numbers, (std::vector<int>{1, 2}));
  EXPECT_EQ(named.atoms[1].model, 2);
  // Files joined with cat: the first block with atoms is read, the others
  // counted for the run to say so (they were left out without a word).
  const std::string row = "ATOM C CA . ALA A 7 ? 0 0 0 1\n";
  std::string second = cif_head + row;
  second.replace(0, 6, "data_u");
  const AtomRecords joined = mmcif("data_x\n_cell.length_a 1\n" + cif_head + row + second);
  EXPECT_EQ(joined.atoms.size(), 1u);
  EXPECT_EQ(joined.atom_blocks, 2);
}

TEST(AtomRecords, PolymerOrNotByTheFilesOwnWord) {
  // Without group_PDB: the entity's type decides; without entities the
  // residue name (amino acids and their modified forms are residues).
  const std::string no_group =
      "data_t\nloop_\n_atom_site.type_symbol\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n"
      "_atom_site.auth_asym_id\n_atom_site.auth_seq_id\n_atom_site.label_entity_id\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
      "C CA GLY A 1 1 0 0 0\nC CA MSE A 2 1 3.8 0 0\nC CA ALA A 3 1 7.6 0 0\n"
      "O O HOH A 4 2 20 0 0\nZN ZN ZN A 5 3 30 0 0\nC C1 NAG A 6 3 40 0 0\n";
  const std::string entities = "loop_\n_entity.id\n_entity.type\n1 polymer\n2 water\n3 non-polymer\n";
  EXPECT_EQ(residue_names(mmcif(no_group + entities)), "GLY MET ALA ");
  // The same rows with no entity table: by name.
  EXPECT_EQ(residue_names(mmcif(no_group)), "GLY MET ALA ");
  // PDB: HETATM residues only when a known modified amino acid, and not
  // after their chain's TER (a free selenocysteine ligand).
  const std::string text = pdb_atom("HETATM", " CA ", "MSE", 'A', 1, 0.0) +
                           pdb_atom("ATOM", " CA ", "GLY", 'A', 2, 3.8) +
                           pdb_atom("HETATM", " CA ", "PTR", 'A', 3, 7.6) +
                           pdb_atom("ATOM", " CA ", "MSE", 'A', 4, 11.4) + "TER\n" +
                           pdb_atom("HETATM", " CA ", "SEC", 'A', 502, 40.0) +
                           pdb_atom("HETATM", " O  ", "HOH", 'A', 600, 50.0) +
                           pdb_atom("HETATM", " C1 ", "NAG", 'B', 700, 60.0);
  const AtomRecords r = pdb(text);
  EXPECT_EQ(residue_names(r), "MET GLY TYR MET ");
  EXPECT_EQ(chains_of_model(r, 1), std::vector<int>{0});  // B holds a ligand only
  Structure residues;
  ResidueAssembly assembly;
  assemble_residues(r, {}, residues, assembly);
  std::ostringstream notes;
  write_reader_notes(notes, r, assembly, NoteStyle::located);
  EXPECT_EQ(notes.str(), "t.pdb: 3 modified residues read as standard amino acids: MSE as MET (2), PTR as TYR (1)\n");
  // The nucleotides of a DNA chain are polymer too, but no protein: left
  // out and counted, never read as glycine without a C-alpha.
  const AtomRecords complex = pdb(pdb_atom("ATOM", " CA ", "ALA", 'A', 1, 0.0) +
                                  pdb_atom("ATOM", " P  ", " DA", 'B', 1, 10.0) +
                                  pdb_atom("ATOM", " C1'", " DA", 'B', 1, 11.0) +
                                  pdb_atom("ATOM", " P  ", " DT", 'B', 2, 12.0) +
                                  pdb_atom("ATOM", " CA ", "GLY", 'C', 5, 20.0));
  EXPECT_EQ(residue_names(complex), "ALA GLY ");
  // Nor is the DNA chain a chain to score on its own (--chains each gave it
  // a row of no residue, and the run exit status 1).
  EXPECT_EQ(chains_of_model(complex, 1), (std::vector<int>{0, 2}));
  assemble_residues(complex, {}, residues, assembly);
  std::ostringstream dna;
  write_reader_notes(dna, complex, assembly, NoteStyle::located);
  EXPECT_EQ(dna.str(), "t.pdb: 2 nucleotides of DNA or RNA left out (only the protein is scored)\n");
}

// Files of molecular-dynamics programs write everything as ATOM records:
// their waters, ions and end caps once read as glycine residues without a
// C-alpha (holes in the trace that changed the energy, silently for a water
// named O), and their protonation-state names as glycine.
TEST(AtomRecords, AtomRecordsOfOtherWritersMakeTheResiduesTheyMean) {
  auto ca = [](const char* residue, char chain, int number, double x, const char* record = "ATOM") {
    return pdb_atom(record, " CA ", residue, chain, number, x);
  };
  struct Case {
    const char* what;
    std::string text;
    std::string residues;
    std::string notes;
    std::vector<int> chains;  // chains of model 1 that hold residues
  };
  const Case cases[] = {
      {"waters and ions as ATOM records",
       ca("ALA", 'A', 1, 0.0) + ca("GLY", 'A', 2, 3.8) + "TER\n" + pdb_atom("ATOM", " O  ", "WAT", 'W', 1, 20.0) +
           pdb_atom("ATOM", " H1 ", "WAT", 'W', 1, 21.0) + pdb_atom("ATOM", " OW ", "SOL", 'W', 2, 22.0) +
           pdb_atom("ATOM", " OH2", "TIP", 'W', 3, 24.0) + pdb_atom("ATOM", "Na+ ", "Na+", 'W', 4, 26.0) +
           pdb_atom("ATOM", "SOD ", "SOD", 'W', 5, 28.0) + pdb_atom("ATOM", " O  ", "HOH", 'W', 6, 30.0),
       "ALA GLY ", "t.pdb: 6 waters and ions written as ATOM records left out\n", {0}},
      {"C-terminal caps of two chains",
       pdb_atom("ATOM", " C  ", "ACE", 'A', 0, 0.0) + ca("ALA", 'A', 1, 1.0) + ca("GLY", 'A', 2, 4.8) +
           pdb_atom("ATOM", " N  ", "NME", 'A', 3, 8.0) + "TER\n" + ca("SER", 'B', 1, 21.0) +
           ca("SER", 'B', 2, 24.8) + pdb_atom("ATOM", " N  ", "NHE", 'B', 3, 28.0),
       "ALA GLY SER SER ", "", {0, 1}},
      {"force-field names of protonation states",
       ca("HIE", 'A', 1, 0.0) + ca("HSD", 'A', 2, 3.8) + ca("CYX", 'A', 3, 7.6) + ca("ASH", 'A', 4, 11.4) +
           ca("GLH", 'A', 5, 15.2) + ca("LYN", 'A', 6, 19.0) + ca("HSE", 'A', 7, 22.8, "HETATM"),
       "HIS HIS CYS ASP GLU LYS ", "", {0}},
      {"C-terminal caps of two chains",
       pdb_atom("ATOM", " C  ", "ACE", 'A', 0, 0.0) + ca("ALA", 'A', 1, 1.0) + ca("GLY", 'A', 2, 4.8) +
           pdb_atom("ATOM", " N  ", "NME", 'A', 3, 8.0) + "TER\n" + ca("SER", 'B', 1, 21.0) +
           ca("SER", 'B', 2, 24.8) + pdb_atom("ATOM", " N  ", "NHE", 'B', 3, 28.0),
       "ALA GLY SER SER ", "", {0, 1}},  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AtomRecords r = pdb(c.text);
    EXPECT_EQ(residue_names(r), c.residues);
    Structure residues;
    ResidueAssembly assembly;
    assemble_residues(r, {}, residues, assembly);
    std::ostringstream notes;
    write_reader_notes(notes, r, assembly, NoteStyle::located);
    EXPECT_EQ(notes.str(), c.notes);
    EXPECT_EQ(chains_of_model(r, 1), c.chains);
  }
}

TEST(AtomRecords, ModelsChainsAndSelections) {
  const std::string a1 = pdb_atom("ATOM", " CA ", "ALA", 'A', 1, 1.0);
  const std::string b1 = pdb_atom("ATOM", " CA ", "GLY", 'B', 1, 2.0);
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> model_numbers;
    std::vector<std::string> chains;
  };
  const Case cases[] = {
      {"no MODEL records", a1 + b1, {1}, {"A", "B"}},
      {"numbered models", "MODEL        3\n" + a1 + "ENDMDL\nMODEL        7\n" + b1 + "ENDMDL\n", {3, 7}, {"A", "B"}},
      {"ENDMDL without MODEL", a1 + "ENDMDL\n" + a1, {1, 2}, {"A"}},
      {"no atoms", "HEADER\n", {}, {}},
      {"a model without atoms is none",
       "MODEL        1\n" + a1 + "ENDMDL\nMODEL        2\nENDMDL\nMODEL        3\n" + b1 + "ENDMDL\n", {1, 3}, {"A", "B"}},
      // Models were once read as one structure of twice the residues.
      {"MODEL without ENDMDL", "MODEL        1\n" + a1 + "MODEL        2\n" + a1, {1, 2}, {"A"}},
      {"frames closed by END alone", a1 + b1 + "END\n" + a1 + b1 + "END\n", {1, 2}, {"A", "B"}},
      {"single-chain files joined with cat", a1 + "END\n" + b1 + "END   \n", {1}, {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AtomRecords r = pdb(c.text);
    EXPECT_EQ(r.model_numbers, c.model_numbers);
    EXPECT_EQ(r.chains, c.chains);
    for (const AtomRecord& a : r.atoms) EXPECT_LE(a.model, r.model_count());  // every record's model is listed
  }
  const AtomRecords r = pdb("MODEL        1\n" + a1 + b1 + "ENDMDL\nMODEL        2\n" + a1 + "ENDMDL\n");
  EXPECT_EQ(residue_names(r, 1, 1), "GLY ");
  EXPECT_EQ(residue_names(r, 2), "ALA ");
  EXPECT_EQ(chains_of_model(r, 2), std::vector<int>{0});
  Structure residues;
  ResidueAssembly assembly;
  assemble_residues(r, {.model = 1}, residues, assembly);
  EXPECT_EQ(residue_label(r, assembly, 2), "chain B residue 1");
  EXPECT_EQ(r.atoms[assembly.first_record[1]].source, 3u);  // the file's line
  // Reading the first model only stops at its ENDMDL.
  AtomRecords first;
  parse_pdb_records("MODEL        1\n" + a1 + "ENDMDL\nMODEL        2\n" + b1, first, {}, true);
  EXPECT_EQ(first.atoms.size(), 1u);
  for (const std::string& frames : {a1 + "END\n" + a1, "MODEL        1\n" + a1 + "MODEL        2\n" + a1}) {
    AtomRecords one;
    parse_pdb_records(frames, one, {}, true);
    EXPECT_EQ(one.atoms.size(), 1u);
  }
}

TEST(AtomRecords, ResiduesPastTheLimitAreCountedNotStored) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += pdb_atom("ATOM", " CA ", "ALA", 'A', i, 3.8 * i);
  Structure residues;
  ResidueAssembly assembly;
  assemble_residues(pdb(text), {.max_residues = 5}, residues, assembly);
  EXPECT_TRUE(assembly.over_capacity);
  EXPECT_EQ(assembly.residues, 12);
  EXPECT_EQ(residues.size(), 5);
}

TEST(AtomRecords, NamesResolveToTheFileMeant) {
  TempDir dir;
  for (const char* f : {"model.pdb", "model.pdb_relaxed", "x.pdb", "x.pdb.GZ", "only.pdb"})
    test::write_file(dir.file(f), "");
  fs::create_directories(dir.file("run.pdbset"));
  struct Case {
    std::string given, opened;
    bool noted;
  };
  const Case cases[] = {
      {dir.file("model.pdb_relaxed"), dir.file("model.pdb_relaxed"), false},  // a file is that file
      {dir.file("x.pdb.GZ"), dir.file("x.pdb.GZ"), false},
      {dir.file("only.pdb relaxed run"), dir.file("only.pdb"), true},  // a list line with text after the name
      {dir.file("missing.pdb.1"), dir.file("missing.pdb.1"), false},   // nothing to fall back on
      {dir.file("run.pdbset/notes"), dir.file("run.pdbset/notes"), false},
      {"a.mmcif.gz  ", "a.mmcif.gz", false},
  };
  for (const Case& c : cases) {
    const ResolvedName r = resolve_structure_name(c.given);
    EXPECT_EQ(r.path, c.opened) << c.given;
    EXPECT_EQ(!r.note.empty(), c.noted) << c.given;
    if (c.noted) {
      EXPECT_NE(r.note.find(c.given), std::string::npos) << r.note;
      EXPECT_NE(r.note.find(c.opened), std::string::npos) << r.note;
    }
  }
  for (const char* name : {"A.PDB", "b.CIF.GZ", "c.Ent", "d.mmCIF"}) EXPECT_TRUE(has_structure_extension(name)) << name;
  EXPECT_TRUE(is_mmcif_name("B.CIF"));
  EXPECT_FALSE(has_structure_extension("notes.txt"));
}

TEST(AtomRecords, MmcifIsToldByItsContentUnderAnyName) {
  TempDir dir;
  const std::string crn_cif = test::read_file(test::shared_dir() + "/structures/1crn.cif");
  for (const char* name : {"crn.CIF", "crn.txt", "crn.model"}) {
    test::write_file(dir.file(name), "# written by a tool\n" + crn_cif);
    AtomRecords r;
    read_structure(dir.file(name), r, {});
    EXPECT_EQ(r.format, StructureFormat::mmcif) << name;
    EXPECT_EQ(residue_names(r).size(), 46u * 4) << name;
  }
}

// A file whose lines end in CR alone was one line: one record of a PDB file,
// no table of an mmCIF file.
TEST(AtomRecords, LinesEndedByCarriageReturnAlone) {
  TempDir dir;
  for (const char* name : {"1crn.pdb", "1crn.cif"}) {
    std::string text = test::read_file(test::shared_dir() + "/structures/" + name);
    std::replace(text.begin(), text.end(), '\n', '\r');
    test::write_file(dir.file(name), text);
    AtomRecords r;
    read_structure(dir.file(name), r, {});
    EXPECT_EQ(residue_names(r).size(), 46u * 4) << name;
  }
}

}  // namespace
}  // namespace cg
