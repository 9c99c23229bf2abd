#include "io/pdb_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/fixed_columns.hpp"
#include "io/pdb_name.hpp"
#include "support/pdb_fixtures.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

using test::AtomRecord;
using TempDir = test::ScopedTempDir;

AtomRecord atom(std::string name, std::string res_name, std::string number, double x = 1.0,
                char alt = ' ', char insertion = ' ') {
  AtomRecord a;
  a.name = std::move(name);
  a.res_name = std::move(res_name);
  a.res_number = std::move(number);
  a.x = x;
  a.y = 2.0;
  a.z = 3.0;
  a.alt_loc = alt;
  a.insertion = insertion;
  return a;
}

std::string lines(std::initializer_list<AtomRecord> records) {
  std::string text;
  for (const auto& r : records) text += r.text();
  return text;
}

// Writes `text` as a PDB file in a fresh directory and reads it.
struct Loaded {
  ImportStatus status;
  Structure residues{max_residues};
  std::string messages;
};

Loaded load_text(const std::string& text, int capacity = max_residues) {
  TempDir dir;
  const std::string path = dir.file("f.pdb");
  test::write_file(path, text);
  Loaded out;
  std::ostringstream messages;
  out.status = import_pdb(capacity, path, out.residues, messages);
  out.messages = messages.str();
  return out;
}

TEST(PdbReader, OnlyTheFirstModelIsRead) {
  std::string text = "MODEL        1\n" + test::ca_trace(3) + "ENDMDL\nMODEL        2\n" +
                     test::ca_trace(5, "GLY") + "ENDMDL\nEND\n";
  const Loaded r = load_text(text);
  EXPECT_EQ(r.status.n, 3);
  EXPECT_FALSE(r.status.over_capacity);
  EXPECT_EQ(r.residues(3).type, 2);  // ALA of model 1
  EXPECT_DOUBLE_EQ(r.residues(2).atom(slot_ca)[0], 6.6);
  EXPECT_EQ(r.messages, "");
}

TEST(PdbReader, FirstAlternateLocationOfEachResidueIsKept) {
  struct Case {
    char first, second;
  };
  for (const Case c : {Case{'A', 'B'}, Case{'B', 'A'}}) {
    const Loaded r = load_text(lines({
        atom(" N  ", "SER", "7", 1.0),
        atom(" CA ", "SER", "7", 2.0),
        atom(" CB ", "SER", "7", 10.0, c.first),
        atom(" CB ", "SER", "7", 20.0, c.second),
        atom(" OG ", "SER", "7", 30.0, c.second),
        atom(" OG ", "SER", "7", 40.0, c.first),
        atom(" C  ", "SER", "7", 3.0),
        // The next residue chooses afresh.
        atom(" CA ", "GLY", "8", 50.0, c.second),
        atom(" CA ", "GLY", "8", 60.0, c.first),
    }));
    ASSERT_EQ(r.status.n, 2) << c.first;
    const Residue& s = r.residues(1);
    EXPECT_EQ(s.atom(1)[0], 1.0);
    EXPECT_EQ(s.atom(2)[0], 2.0);
    EXPECT_EQ(s.atom(3)[0], 3.0);
    EXPECT_FALSE(s.has(4));
    EXPECT_EQ(s.atom(5)[0], 10.0) << c.first;
    EXPECT_EQ(s.atom(6)[0], 40.0) << c.first;
    EXPECT_EQ(r.residues(2).atom(slot_ca)[0], 50.0) << c.first;
  }
}

TEST(PdbReader, AcetylCapSkippedOnlyBeforeTheFirstResidue) {
  const Loaded r = load_text(lines({
      atom(" C  ", "ACE", "0"),
      atom(" O  ", "ACE", "0"),
      atom(" CH3", "ACE", "0"),
      atom(" CA ", "ALA", "1", 5.0),
      atom(" C  ", "ACE", "2", 6.0),
      atom(" O  ", "ACE", "2", 7.0),
      atom(" CH3", "ACE", "2", 8.0),
  }));
  ASSERT_EQ(r.status.n, 2);
  EXPECT_EQ(r.residues(1).type, 2);
  EXPECT_EQ(r.residues(1).atom(slot_ca)[0], 5.0);
  const Residue& ace = r.residues(2);
  EXPECT_EQ(ace.type, type_gly);
  EXPECT_EQ(ace.atom(slot_c)[0], 6.0);
  EXPECT_EQ(ace.atom(slot_o)[0], 7.0);
  EXPECT_FALSE(ace.has(slot_n));
  EXPECT_EQ(r.messages,
            " unknown atom type in residue ACE : CH3\n"
            "           1\n");
}

TEST(PdbReader, HydrogensSkippedOrReportedByTheirSecondColumn) {
  const Loaded r = load_text(lines({
      atom(" CA ", "VAL", "1"),
      atom("HG11", "VAL", "1"),  // columns 14-16 "G11": no slot, reported
      atom(" HB ", "VAL", "1"),  // column 14 'H': skipped
      atom(" CA ", "ASN", "2"),
      atom("HD21", "ASN", "2"),  // "D21": skipped silently
      atom(" HB2", "ASN", "2"),
      atom("1HB ", "ASN", "2"),  // "HB ": skipped
      atom(" QB ", "ASN", "2"),  // pseudo-atom: skipped silently
      atom(" OXT", "ASN", "2"),  // terminal oxygen: skipped silently
  }));
  ASSERT_EQ(r.status.n, 2);
  EXPECT_EQ(r.messages,
            " unknown atom type in residue VAL : G11\n"
            "           3\n");
}

TEST(PdbReader, AmbiguousAmideNamesAreRenamed) {
  const Loaded r = load_text(lines({
      atom(" AD1", "ASN", "1", 7.0),
      atom(" AD2", "ASN", "1", 8.0),
      atom(" AE1", "GLN", "2", 8.5),
      atom(" AE2", "GLN", "2", 9.0),
  }));
  ASSERT_EQ(r.status.n, 2);
  EXPECT_EQ(r.residues(1).atom(7)[0], 7.0);  // OD1
  EXPECT_EQ(r.residues(1).atom(8)[0], 8.0);  // ND2
  EXPECT_EQ(r.residues(2).atom(8)[0], 8.5);  // OE1
  EXPECT_EQ(r.residues(2).atom(9)[0], 9.0);  // NE2
  EXPECT_EQ(r.messages, "");
}

TEST(PdbReader, ResidueBoundaries) {
  struct Case {
    const char* what;
    AtomRecord second;
    int n;
  };
  AtomRecord chain_b = atom(" CB ", "ALA", "5");
  chain_b.chain = 'B';
  const Case cases[] = {
      {"same residue", atom(" CB ", "ALA", "5"), 1},
      {"new number", atom(" CB ", "ALA", "6"), 2},
      {"new insertion code", atom(" CB ", "ALA", "5", 1.0, ' ', 'A'), 2},
      {"new type", atom(" CB ", "SER", "5"), 2},
      {"chain identifier plays no part", chain_b, 1},
  };
  for (const auto& c : cases) {
    const Loaded r = load_text(lines({atom(" CA ", "ALA", "5"), c.second}));
    EXPECT_EQ(r.status.n, c.n) << c.what;
  }
}

TEST(PdbReader, UnstoredFirstAtomsEachStartAResidue) {
  const Loaded r = load_text(lines({
      atom(" OXT", "GLY", "1"),
      atom(" D  ", "GLY", "1"),
      atom(" N  ", "GLY", "1", 4.0),
      atom(" CA ", "GLY", "1", 5.0),
  }));
  ASSERT_EQ(r.status.n, 3);
  for (int k = 1; k <= max_slots; ++k) {
    EXPECT_FALSE(r.residues(1).has(k));
    EXPECT_FALSE(r.residues(2).has(k));
  }
  EXPECT_EQ(r.residues(3).atom(slot_n)[0], 4.0);
  EXPECT_EQ(r.residues(3).atom(slot_ca)[0], 5.0);
  EXPECT_EQ(r.messages, "");
}

TEST(PdbReader, FileWithoutAtomRecordsGivesNoResidue) {
  AtomRecord het = atom(" CA ", "ALA", "1");
  het.record = "HETATM";
  const Loaded r = load_text("HEADER    TEST\n" + het.text() + "TER\nEND\n");
  EXPECT_EQ(r.status.n, 0);
  EXPECT_EQ(load_text("").status.n, 0);
}

TEST(PdbReader, UnknownResidueIsGlycineWithBackboneOnly) {
  const Loaded r = load_text(lines({
      atom(" N  ", "XYZ", "1", 1.0),
      atom(" CA ", "XYZ", "1", 2.0),
      atom(" CB ", "XYZ", "1", 3.0),
      atom("SE  ", "XYZ", "1", 4.0),
  }));
  ASSERT_EQ(r.status.n, 1);
  EXPECT_EQ(r.residues(1).type, type_gly);
  EXPECT_EQ(r.residues(1).atom(slot_ca)[0], 2.0);
  EXPECT_EQ(r.messages,
            " unknown atom type in residue XYZ : CB \n"
            "           1\n"
            " unknown atom type in residue XYZ : E  \n"
            "           1\n");
}

TEST(PdbReader, BlankAtomNameIsUnknown) {
  const Loaded r = load_text(lines({atom(" CA ", "ALA", "1"), atom("    ", "ALA", "1", 9.0)}));
  ASSERT_EQ(r.status.n, 1);
  for (int k = 6; k <= max_slots; ++k) EXPECT_FALSE(r.residues(1).has(k));
  EXPECT_EQ(r.messages,
            " unknown atom type in residue ALA :    \n"
            "           2\n");
}

TEST(PdbReader, LaterLineForTheSameSlotWins) {
  const Loaded r = load_text(lines({atom(" CA ", "ALA", "1", 1.0), atom(" CA ", "ALA", "1", 2.0)}));
  ASSERT_EQ(r.status.n, 1);
  EXPECT_EQ(r.residues(1).atom(slot_ca)[0], 2.0);
}

TEST(PdbReader, FieldsByColumnsWithShortLinesAndDosLineEnds) {
  // Coordinates without a point have three implied decimals; a line may end
  // inside the z field; DOS line ends are ignored.
  const std::string text =
      "ATOM      1  N   GLY A   1       12345   -2.5   -0.5\r\n"
      "ATOM      2  CA  GLY A   1       1.000  2.000  3.000\r\n"
      "ATOM      3  C   GLY A   1       1.000  2.000  3.000  1.00 10.00           C  EXTRA COLUMNS\r\n";
  const Loaded r = load_text(text);
  ASSERT_EQ(r.status.n, 1);
  EXPECT_EQ(r.residues(1).atom(slot_n), (Vec3{12.345, -2.5, -0.5}));
  EXPECT_EQ(r.residues(1).atom(slot_ca), (Vec3{1.0, 2.0, 3.0}));
  EXPECT_EQ(r.residues(1).atom(slot_c), (Vec3{1.0, 2.0, 3.0}));
  EXPECT_EQ(r.messages, "");
}

// A coordinate field that holds nothing, blank or cut off by the end of the
// line, lost its number: the record is skipped with a warning, never read as 0.
TEST(PdbReader, EmptyOrCutCoordinateFieldSkipsTheRecord) {
  const std::string head = "ATOM      1  CB  ALA A   1    ";
  const char* tails[] = {
      "     3.0",                     // the line ends after x (the fault as found)
      "     3.0     2.0",             // ... after y
      "     3.0     2.0        ",     // z blank
      "             2.0     1.0",     // x blank
      "",                             // no coordinates at all
      "     3.0     2.0  ",           // z cut to blanks by the line end
  };
  for (const char* tail : tails) {
    const std::string text = lines({atom(" CA ", "ALA", "1", 4.0)}) + head + tail + "\n" +
                             lines({atom(" C  ", "ALA", "1", 6.0)});
    const Loaded r = load_text(text);
    ASSERT_EQ(r.status.n, 1) << tail;
    EXPECT_FALSE(r.residues(1).has(slot_cb)) << tail;
    EXPECT_EQ(r.residues(1).atom(slot_c)[0], 6.0) << tail;
    EXPECT_NE(r.messages.find(" line 2: coordinate field empty or cut short, ATOM record skipped\n"),
              std::string::npos)
        << tail << "\n" << r.messages;
  }
}

// Coordinates take a quick path for the usual decimal form; every form must
// give the same double as the general field reader.
TEST(PdbReader, CoordinatesReadAsFixedColumnFields) {
  const char* texts[] = {"  12.345", "-999.999", "  -0.000", "      1.", "      .5", "   12345",
                         "  -12345", " 1 2.5  ", "  1.5E2 ", "     0.1", "  0.3000", "-0.00001",
                         "99999999", "12345678", "1234.5678", "  +1.250", "-.000001",
                         "   0.009", "  -0.013", "   0.051", "    0.35"};
  for (const char* t : texts) {
    const std::string field = std::string(t).substr(0, 8);
    AtomRecord a = atom(" CA ", "GLY", "1");
    a.x_text = field;
    const Loaded r = load_text(a.text());
    double expected = 0.0;
    ASSERT_TRUE(parse_real_field(field, 3, expected)) << t;
    ASSERT_EQ(r.status.n, 1) << t;
    EXPECT_EQ(r.residues(1).atom(slot_ca)[0], expected) << t;
    EXPECT_EQ(std::signbit(r.residues(1).atom(slot_ca)[0]), std::signbit(expected)) << t;
  }
}

TEST(PdbReader, LineWithFieldsThatAreNotNumbersIsSkippedWithAWarning) {
  AtomRecord bad_x = atom(" CB ", "ALA", "1");
  bad_x.x_text = "  1.2x.3";
  TempDir dir;
  const std::string path = dir.file("bad.pdb");
  test::write_file(path, "REMARK   1 not a number here: 12a4\n" +
                             lines({atom(" CA ", "ALA", "1", 4.0), atom(" CA ", "ALA", "1a", 5.0),
                                    bad_x, atom(" C  ", "ALA", "1", 6.0)}));
  Structure residues;
  std::ostringstream messages;
  const ImportStatus s = import_pdb(max_residues, path, residues, messages);
  ASSERT_EQ(s.n, 1);  // the bad lines start no residue
  EXPECT_EQ(residues(1).atom(slot_ca)[0], 4.0);
  EXPECT_FALSE(residues(1).has(slot_cb));
  EXPECT_EQ(residues(1).atom(slot_c)[0], 6.0);
  EXPECT_EQ(messages.str(),
            " warning: " + path + " line 3: residue number or coordinates not a number, ATOM record skipped\n"
            " warning: " + path + " line 4: residue number or coordinates not a number, ATOM record skipped\n");
}

TEST(PdbReader, ReadingReplacesWhatTheStructureHeld) {
  Structure residues(4);
  for (auto& r : residues) {
    r.type = 17;
    r.cis_peptide = true;
    for (auto& a : r.xyz) a = Vec3{-1.0, -2.0, -3.0};
  }
  TempDir dir;
  test::write_file(dir.file("a.pdb"), lines({atom(" CA ", "ALA", "1", 5.0)}));
  std::ostringstream messages;
  ASSERT_EQ(import_pdb(4, dir.file("a.pdb"), residues, messages).n, 1);
  ASSERT_EQ(residues.size(), 1);
  EXPECT_EQ(residues(1).type, 2);
  EXPECT_FALSE(residues(1).cis_peptide);
  EXPECT_EQ(residues(1).atom(slot_ca)[0], 5.0);
  EXPECT_EQ(residues(1).atom(slot_n), (Vec3{missing, 0.0, 0.0}));  // a fresh record
  EXPECT_EQ(residues(1).atom(max_slots)[0], missing);
}

TEST(PdbReader, MoreResiduesThanTheLimitStopsStoring) {
  TempDir dir;
  test::write_file(dir.file("big.pdb"), test::ca_trace(4));
  std::ostringstream messages;
  Structure residues;
  const struct {
    int limit;
    int stored;
    bool over;
  } cases[] = {
      {2, 2, true},
      {3, 3, true},
      {4, 4, false},  // exactly at the limit is not over it
      {max_residues, 4, false},
      {0, 4, false},  // no limit
  };
  for (const auto& c : cases) {
    const ImportStatus s = import_pdb(c.limit, dir.file("big.pdb"), residues, messages);
    EXPECT_EQ(s.n, c.stored) << c.limit;
    EXPECT_EQ(residues.size(), c.stored) << c.limit;
    EXPECT_EQ(s.over_capacity, c.over) << c.limit;
  }
}

TEST(PdbReader, FileNameRules) {
  struct Case {
    const char* given;
    const char* opened;
  };
  const Case cases[] = {
      {"model.pdb.bak", "model.pdb"},
      {"a.pdb", "a.pdb"},
      {"a.pdb   ", "a.pdb"},
      // Only the file's own name is cut: folder names are kept whole.
      {"x.pdb/y.pdb", "x.pdb/y.pdb"},
      {"models.pdbset/model_01.pdb", "models.pdbset/model_01.pdb"},
      {"run.pdb/model.pdb.bak", "run.pdb/model.pdb"},
      {"run.pdb/notes", "run.pdb/notes"},
      {"pdb1gdr.ent   ", "pdb1gdr.ent"},
      {"name with blanks  ", "name with blanks"},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pdb_file_name(c.given), c.opened) << c.given;

  TempDir dir;
  test::write_file(dir.file("model.pdb"), test::ca_trace(3));
  test::write_file(dir.file("pdb1abc.ent"), test::ca_trace(4));
  Structure residues;
  std::ostringstream messages;
  EXPECT_EQ(import_pdb(max_residues, dir.file("model.pdb.bak"), residues, messages).n, 3);
  EXPECT_EQ(import_pdb(max_residues, dir.file("pdb1abc.ent") + "    ", residues, messages).n, 4);
}

// A name that is a FIFO, a device or a directory is reported, not read:
// reading /dev/zero or a pipe would grow or wait without end.
TEST(PdbReader, FifoDeviceAndDirectoryAreNotRead) {
  TempDir dir;
  const std::string fifo = dir.file("trace.pdb");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string name;
    std::string kind;
  } cases[] = {{fifo, "a FIFO (named pipe)"},
               {"/dev/zero", "a character device"},
               {"/dev/null", "a character device"},
               {dir.path(), "a directory"}};
  for (const auto& c : cases) {
    Structure residues;
    std::ostringstream messages;
    try {
      import_pdb(max_residues, c.name, residues, messages);
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot read PDB file \"" + c.name + "\": it is " + c.kind);
    }
  }
}

// The text entry is the file reader without the file: same residues, same
// reports with the label for the name.
TEST(PdbReader, TextInMemoryReadsAsTheFile) {
  for (const char* base : {"1a0q.pdb", "1l2y.pdb", "pdb1gdr.ent"}) {
    const std::string path = std::string(CG_SHARED_DIR) + "/structures/" + base;
    Structure from_file, from_text;
    std::ostringstream file_messages, text_messages;
    const ImportStatus a = import_pdb(max_residues, path, from_file, file_messages);
    const ImportStatus b =
        import_pdb_text(max_residues, test::read_file(path), path, from_text, text_messages);
    ASSERT_EQ(a.n, b.n) << base;
    EXPECT_EQ(b.refused, "");
    EXPECT_EQ(file_messages.str(), text_messages.str()) << base;
    for (int i = 1; i <= a.n; ++i) {
      EXPECT_EQ(from_file(i).type, from_text(i).type) << base << " " << i;
      EXPECT_EQ(from_file(i).xyz, from_text(i).xyz) << base << " " << i;
    }
  }
}

// Lines and files are read within limits: a line over the line limit or a
// file over the size limit refuses the whole structure (no residue is kept),
// whether it comes from a file or from memory.
TEST(PdbReader, LineAndSizeLimitsRefuseTheStructure) {
  TempDir dir;
  const std::string trace = test::ca_trace(5);
  const std::string long_line = "REMARK " + std::string(300000, 'x') + "\n";
  const std::string zeros(300000, '\0');
  const struct {
    std::string text;
    ReadLimits limits;
    std::string refused;  // after "<label>: "
    int n;
  } cases[] = {
      {trace + long_line + trace, {}, "line 6 longer than 65536 bytes", 0},
      {trace + zeros, {}, "line 6 longer than 65536 bytes", 0},
      {trace, {1000, 100000}, "", 5},
      {trace + trace, {1000, 500}, "larger than 500 bytes", 0},
      {trace, {60, 100000}, "line 1 longer than 60 bytes", 0},
      {long_line, {400000, 1000000}, "", 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("f.pdb");
    test::write_file(path, c.text);
    for (bool from_file : {true, false}) {
      Structure residues;
      std::ostringstream messages;
      const ImportStatus s =
          from_file ? import_pdb(max_residues, path, residues, messages, c.limits)
                    : import_pdb_text(max_residues, c.text, path, residues, messages, {.limits = c.limits});
      EXPECT_EQ(s.refused, c.refused.empty() ? "" : path + ": " + c.refused)
          << c.refused << " file " << from_file;
      EXPECT_EQ(s.n, c.n) << c.refused << " file " << from_file;
    }
  }
}

TEST(PdbReader, OpenFailureNamesTheFile) {
  TempDir dir;
  Structure residues;
  std::ostringstream messages;
  for (const std::string& name : {dir.file("missing.pdb"), dir.path()}) {
    try {
      import_pdb(max_residues, name, residues, messages);
      ADD_FAILURE() << "no error for " << name;
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

// A report of a hydrogen named like HG11 (VAL, ILE, THR) or HE21 (GLN): the
// atom name G11..G23 or E21..E23, then the type code of the residue.
bool is_hydrogen_report(const std::string& first, const std::string& second) {
  const std::string head = " unknown atom type in residue ";
  if (first.size() != head.size() + 9 || first.compare(0, head.size(), head) != 0) return false;
  const std::string residue = first.substr(head.size(), 3);
  const std::string atom_name = first.substr(head.size() + 6);
  const std::set<std::string> residues{"VAL", "ILE", "THR", "GLN"};
  return residues.count(residue) == 1 && first.compare(head.size() + 3, 3, " : ") == 0 &&
         (atom_name[0] == 'G' || atom_name[0] == 'E') && (atom_name[1] == '1' || atom_name[1] == '2') &&
         atom_name[2] >= '1' && atom_name[2] <= '3' &&
         second == free_format_int(residue_type_code(residue));
}

// Every real structure loads; the only reports are hydrogens whose 4-character
// names put a letter other than H, D or Q in column 14 (HG11 -> G11, HE21 ->
// E21), in files that carry hydrogens.
TEST(PdbReader, RealStructuresLoadWithOnlyExpectedReports) {
  const std::filesystem::path dir = std::filesystem::path(CG_SHARED_DIR) / "structures";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto ext = entry.path().extension();
    if (ext == ".pdb" || ext == ".ent") files.push_back(entry.path());
  }
  ASSERT_GE(files.size(), 30u);

  // Which files carry hydrogens, from the index.
  std::ifstream index(dir / "INDEX.tsv");
  std::map<std::string, bool> has_hydrogens;
  std::string row;
  while (std::getline(index, row)) {
    const auto tab = row.find('\t');
    has_hydrogens[row.substr(0, tab)] = row.find("hydrogens") != std::string::npos;
  }

  // Residue counts that show the rules at work on real files.
  const std::map<std::string, int> expected_n{
      {"1crn.pdb", 46},
      {"1l2y.pdb", 20},    // first of 38 models
      {"1a8o.pdb", 70},    // 4 of them MSE written as HETATM, read as MET
      {"1ejg.pdb", 48},    // 46, and at 22 and 25 the conformers differ in type:
                           // PRO/SER and LEU/ILE each make a second residue
      {"pdb1gdr.ent", 105},  // no ".pdb" in the name: opened whole
      {"4jsv.pdb", 2750},
  };
  Structure residues;
  for (const auto& f : files) {
    const std::string base = f.filename().string();
    std::ostringstream messages;
    ImportStatus s;
    ASSERT_NO_THROW(s = import_pdb(max_residues, f.string(), residues, messages)) << base;
    EXPECT_GE(s.n, 20) << base;
    if (expected_n.count(base) == 1) {
      EXPECT_EQ(s.n, expected_n.at(base)) << base;
    }
    EXPECT_EQ(s.over_capacity, base == "2btv.pdb") << base;
    for (int i = 1; i <= s.n; ++i) {
      ASSERT_GE(residues(i).type, 1);
      ASSERT_LE(residues(i).type, n_residue_types);
    }
    auto lines = test::split_lines(messages.str());
    // Files with modified residues say so once, last.
    if (!lines.empty() && lines.back().find("modified residue") != std::string::npos) lines.pop_back();
    if (!lines.empty()) {
      EXPECT_TRUE(has_hydrogens[base]) << base;
    }
    ASSERT_EQ(lines.size() % 2, 0u) << base;
    for (std::size_t i = 0; i < lines.size(); i += 2)
      EXPECT_TRUE(is_hydrogen_report(lines[i], lines[i + 1])) << base << ":\n"
                                                               << lines[i] << "\n"
                                                               << lines[i + 1];
  }
}

}  // namespace
}  // namespace cg
