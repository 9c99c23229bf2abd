// cgscore in batch pipelines: file forms (PDB, mmCIF, gzip), file and
// directory arguments, the tsv and jsonl rows, models and chains, the failure
// policy, the parameter directory search, installation, --version.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "driver/input_names.hpp"
#include "driver/progress.hpp"
#include "driver/result_writer.hpp"
#include "driver/score_run.hpp"
#include "driver/table_location.hpp"
#include "io/compressed_file.hpp"
#include "io/pdb_reader.hpp"
#include "io/structure_file.hpp"
#include "support/program_run.hpp"
#include "support/frozen_tables.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::split_lines;
using test::write_file;
using TempDir = test::ScopedTempDir;

// Each test starts this build-tree binary as a separate process through test::run_in, in a fresh
// temporary working folder.
const std::string cgscore = std::string(CG_BINARY_DIR) + "/cgscore";
// The frozen copy of a real parameter set that the output regression check
// uses, so that the energies written below stay those of these tables
// whatever the default set becomes.
const std::string& frozen_tables_dir() {
  // Function-local statics are built once, on the first call, and live until the test program
  // ends, so the unpacked tables stay on disk for every test that names them.
  static const TempDir dir;
  // Runs once; when unpacking fails it records a non-fatal failure and still returns the empty
  // path, so each later run names an empty --data-dir.
  static const std::string tables = [] {
    const std::string unpacked = test::unpack_frozen_tables(dir.path());
    if (unpacked.empty()) ADD_FAILURE() << "cannot unpack the frozen tables";
    return unpacked;
  }();
  return tables;
}
// Initialised at namespace scope, so the tables are unpacked once as the test program starts, and
// every tsv_run_args call and other use below shares this one path.
const std::string& tables_dir = frozen_tables_dir();

// Test structures live in the shared folder's structures/ subfolder; the argument is a bare file
// name such as "1crn.pdb".
std::string structure(const std::string& file) { return test::shared_dir() + "/structures/" + file; }

// Writes a gzip copy of `from` with zlib.
void write_gzip(const std::string& from, const std::string& to) {
  // The whole source file is read into memory and written as a single gzip member.
  const std::string text = read_file(from);
  gzFile gz = gzopen(to.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  // gzwrite takes an unsigned length and returns the bytes written as int, so a short write or an
  // error (0) fails the assertion; ASSERT here returns only from this helper, not from the calling
  // test.
  ASSERT_EQ(gzwrite(gz, text.data(), static_cast<unsigned>(text.size())),
            static_cast<int>(text.size()));
  // The member's trailer is written on close, so a failed close means the copy is incomplete.
  ASSERT_EQ(gzclose(gz), Z_OK);
}

// Splits one line on `sep`; an empty line gives no fields.
std::vector<std::string> fields(const std::string& line, char sep = '\t') {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep)) out.push_back(field);
  // getline yields no field after a final separator, so one is added: "a\tb\t" gives "a", "b" and
  // "", three fields, matching a header whose last column is empty.
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

// The tsv rows of a run, as column name -> value maps; fails the test unless
// the first line is the header and every row has its width.
std::vector<std::map<std::string, std::string>> tsv_rows(const std::string& out) {
  // Failures here are EXPECTs, so the test goes on with whatever rows could be parsed.
  const std::vector<std::string> lines = split_lines(out);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0], tsv_header());
  const std::vector<std::string> header = fields(lines[0]);
  std::vector<std::map<std::string, std::string>> rows;
  // Rows start after the header; a short row fills only the columns it has, so a later row.at() on
  // a missing column throws and fails the test that way.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = fields(lines[i]);
    EXPECT_EQ(f.size(), header.size()) << lines[i];
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < std::min(f.size(), header.size()); ++k) row[header[k]] = f[k];
    rows.push_back(row);
  }
  return rows;
}

std::string tsv_run_args(const std::string& more) {
  // Quiet, frozen tables and tsv output; the caller single-quotes its own paths in `more`, as the
  // data folder is quoted here, so each path stays one word when the string is split.
  return "-q --data-dir '" + tables_dir + "' --format tsv " + more;
}

// ---------------------------------------------------------------------------
// File forms

TEST(Pipelines, SameEnergyFromPdbMmcifAndTheirGzipCopies) {
  // Shared entries held both as PDB and as mmCIF (1a8o is not among them:
  // its mmCIF marks the selenomethionines ATOM, its PDB file HETATM).
  const char* entries[] = {"1crn", "1aki", "3ptb", "4hhb", "1dix", "1l2y", "3o5r"};
  // One scratch folder for all entries; each entry's gzip copies are written into it.
  TempDir work;
  for (const char* id : entries) {
    SCOPED_TRACE(id);
    const std::string pdb = structure(std::string(id) + ".pdb");
    const std::string cif = structure(std::string(id) + ".cif");
    const std::string pdb_gz = work.file(std::string(id) + ".pdb.gz");
    const std::string cif_gz = work.file(std::string(id) + ".cif.gz");
    write_gzip(pdb, pdb_gz);
    write_gzip(cif, cif_gz);
    // Four rows for one entry, in argument order: plain PDB, its gzip copy, plain mmCIF, its gzip
    // copy.
    const test::ProgramRun r = test::run_in(
        work, cgscore,
        tsv_run_args("'" + pdb + "' '" + pdb_gz + "' '" + cif + "' '" + cif_gz + "'"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = tsv_rows(r.out);
    ASSERT_EQ(rows.size(), 4u);
    // Every row is compared with rows[0], the plain PDB row, column by column; only the name may
    // differ.
    for (const auto& row : rows) {
      EXPECT_EQ(row.at("status"), "ok") << row.at("name");
      for (const char* column : {"residues", "chain", "total", "pairwise", "sas", "hbond",
                                 "short_range", "three_body", "packing", "triplet"})
        EXPECT_EQ(row.at(column), rows[0].at(column)) << row.at("name") << " " << column;
    }
  }
}

TEST(Pipelines, BadMmcifAndGzipAreInputErrors) {
  TempDir work;
  // The file name, the bytes written to it and a fragment the error message must hold.
  struct Case {
    std::string file, bytes, message;
  };
  const std::string crn = read_file(structure("1crn.pdb"));
  const Case cases[] = {
      {"none.cif", "data_x\n_cell.length_a 1\n", "no _atom_site table"},
      {"broken.cif", "data_x\nloop_\n_atom_site.Cartn_x\n'unterminated\n", "cannot read mmCIF"},
      {"cut.pdb.gz", "", "ends early"},
      {"junk.pdb.gz", std::string("\x1f\x8b", 2) + "not deflate data at all", "cannot decompress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = c.bytes;
    // The empty bytes of this case are a placeholder: a real gzip copy of 1crn is cut to half its
    // length, so the stream ends in the middle.
    if (c.file == "cut.pdb.gz") {
      write_gzip(structure("1crn.pdb"), work.file("whole.gz"));
      bytes = read_file(work.file("whole.gz"));
      bytes.resize(bytes.size() / 2);
    }
    write_file(work.file(c.file), bytes);
    AtomRecords records;
    try {
      read_structure(work.file(c.file), records, {});
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
    }
  }
  // Two gzip members one after the other read as their contents joined.
  write_gzip(structure("1crn.pdb"), work.file("a.gz"));
  // Two identical members joined byte for byte; the limit of 1 << 20 (1048576 bytes) is far above
  // twice the text.
  write_file(work.file("twice.pdb.gz"), read_file(work.file("a.gz")) + read_file(work.file("a.gz")));
  EXPECT_EQ(read_file_bytes(work.file("twice.pdb.gz"), "PDB file", 1 << 20).bytes, crn + crn);
  // Data that expands past the limit is refused, not held.
  const std::string packed = read_file(work.file("a.gz"));
  // The limit is inclusive: exactly crn.size() expanded bytes is accepted, one byte less makes the
  // same data throw.
  EXPECT_EQ(gunzip(packed, "a", crn.size()), crn);
  EXPECT_THROW(gunzip(packed, "a", crn.size() - 1), InputError);
  // Other compressions are told by their first bytes and refused by name:
  // read as text they held no record and gave "no residue read".
  const std::pair<std::string, std::string> other[] = {{"BZh91AY&SY", "bzip2"},
                                                      {std::string("\xfd" "7zXZ\0\0", 7), "xz"},
                                                      {"\x28\xb5\x2f\xfd\x04", "zstd"},
                                                      {"PK\x03\x04\x14", "zip"}};
  // Each leading byte sequence, paired in the table with the name the message must give, is put
  // before real PDB text, so the refusal can only come from the first bytes.
  for (const auto& [bytes, kind] : other) {
    write_file(work.file("packed.pdb"), bytes + crn);
    const FileBytes file = read_file_bytes(work.file("packed.pdb"), "PDB file", 1 << 20);
    // A refused file holds no bytes; the refusal text starts with the path, then "compressed with"
    // and the kind.
    EXPECT_TRUE(file.bytes.empty()) << kind;
    EXPECT_NE(file.refused.find(work.file("packed.pdb") + ": compressed with " + kind), std::string::npos)
        << file.refused;
  }
}

// An ATOM record of the columns the reader uses.
std::string atom(const char* name13_16, const char* residue, char chain, int number, double x) {
  // The formatted record is 55 characters plus the newline's terminator: 12 for "ATOM      1 ", 4
  // for the name, the residue, chain and number, 4 spaces, three %8.3f coordinates and the
  // newline, so 64 bytes leaves room; x beyond 8 characters would widen it.
  char line[64];
  std::snprintf(line, sizeof line, "ATOM      1 %-4s %3s %c%4d    %8.3f%8.3f%8.3f\n", name13_16,
                residue, chain, number, x, 0.0, 0.0);
  // y and z are always 0.0; only x tells residues apart.
  return line;
}

TEST(Pipelines, LocatedReportsNameTheFileAndLine) {
  // Five records: a good CA, an unknown atom XX, a hydrogen, a good GLY CA, and a raw line whose x
  // field "x.000" is not a number.
  const std::string text = atom(" CA ", "ALA", 'A', 5, 1.0) + atom(" XX ", "ALA", 'A', 5, 1.0) +
                           atom("HG12", "ALA", 'A', 5, 1.0) + atom(" CA ", "GLY", 'A', 6, 4.0) +
                           "ATOM      1  CA  GLY A   7       x.000   0.000   0.000\n";
  Structure residues(10);
  std::vector<std::size_t> lines;
  std::ostringstream located;
  // Located mode reports as "file: line N: ..." and records, in `lines`, the text line at which
  // each kept residue began.
  const ImportStatus r = import_pdb_text(10, text, "f.pdb", residues, located,
                                         {.located = true, .residue_lines = &lines, .limits = {}});
  EXPECT_EQ(r.n, 2);
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(located.str(),
            "f.pdb: line 2: unknown atom XX  in residue ALA, atom skipped\n"
            "f.pdb: line 5: residue number or coordinates not a number, ATOM record skipped\n");
  // The classic reports are unchanged.
  std::ostringstream classic;
  // The same text with default options must keep the older wording of both reports.
  import_pdb_text(10, text, "f.pdb", residues, classic);
  EXPECT_NE(classic.str().find(" unknown atom type in residue ALA : XX \n"), std::string::npos)
      << classic.str();
  EXPECT_NE(classic.str().find(" warning: f.pdb line 5: residue number"), std::string::npos);
}

TEST(Pipelines, FolderNamesAreNeverCutOnStandardInput) {
  // With no file arguments cgscore reads names from standard input and finds its tables through
  // ./energydata in the working folder, here a link to the frozen set.
  TempDir work;
  fs::create_directories(work.file("models.pdbset"));
  fs::copy_file(structure("1crn.pdb"), work.file("models.pdbset/model_01.pdb"));
  fs::create_symlink(tables_dir, work.file("energydata"));
  // The dot inside "models.pdbset" must not be taken for the start of the file's extension.
  write_file(work.file("names"), "models.pdbset/model_01.pdb\n");
  const test::ProgramRun r = test::run_in(work, "sh", "-c \"'" + cgscore + "' < names\"");
  EXPECT_EQ(r.status, 0) << r.err;
  // The score appears only if the whole name, folder included, was opened.
  EXPECT_NE(r.out.find("    -128.493"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// Arguments, rows, threads

TEST(Pipelines, DirectoryArgumentsAreWalkedInSortedOrder) {
  TempDir work;
  // The input tree mixes known structure extensions, a non-structure file and a subfolder; the
  // files are empty, since only listing is tested.
  fs::create_directories(work.file("in/sub"));
  for (const char* f : {"in/b.pdb", "in/a.cif.gz", "in/sub/c.ent", "in/notes.txt", "in/x.mmcif"})
    write_file(work.file(f), "");
  // A name that does not exist is passed through as given, after the files of the folder before
  // it.
  const std::vector<std::string> names = expand_inputs({work.file("in"), "missing.pdb"});
  // Full paths in sorted order, subfolder files included where they sort, and notes.txt left out.
  const std::vector<std::string> expected = {work.file("in/a.cif.gz"), work.file("in/b.pdb"),
                                             work.file("in/sub/c.ent"), work.file("in/x.mmcif"),
                                             "missing.pdb"};
  EXPECT_EQ(names, expected);
}

TEST(Pipelines, TsvHasOneHeaderAndOneRowPerInputTheSameOnTwoThreads) {
  TempDir work;
  const std::string dir = test::shared_dir() + "/structures";
  std::size_t inputs = 0;
  // Counts the structure files directly inside the folder, the number of rows expected.
  for (const auto& e : fs::directory_iterator(dir)) inputs += has_structure_extension(e.path().string());
  const test::ProgramRun one = test::run_in(work, cgscore, tsv_run_args("-j 1 '" + dir + "'"));
  const test::ProgramRun two = test::run_in(work, cgscore, tsv_run_args("-j 2 '" + dir + "'"));
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(two.status, 0);
  const auto rows = tsv_rows(one.out);
  EXPECT_EQ(rows.size(), inputs);
  for (const auto& row : rows) EXPECT_EQ(row.at("name").rfind(dir + "/", 0), 0u);
  // Two worker threads must give the same rows in the same order, and the same messages, as one.
  EXPECT_EQ(one.out, two.out);
  EXPECT_EQ(one.err, two.err);
  // Every message names its file first.
  for (const std::string& line : split_lines(one.err)) EXPECT_EQ(line.rfind(dir + "/", 0), 0u) << line;
}

TEST(Pipelines, ProgressLineOnlyWhenEnabledAndTheRunLasts) {
  std::ostringstream off_out;
  // Arguments as used here: output stream, whether enabled, and the total count (10).
  Progress off(off_out, false, 10);
  std::ostringstream on_out;
  Progress on(on_out, true, 10);
  // An update this soon after construction prints nothing.
  on.update(1);  // too early: nothing
  EXPECT_EQ(on_out.str(), "");
  // 1100 ms puts the next update past the wait during which the first wrote nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  off.update(3);
  on.update(3);
  // The line shows done/total and an estimate of seconds left.
  EXPECT_NE(on_out.str().find("3/10 structures"), std::string::npos) << on_out.str();
  EXPECT_NE(on_out.str().find(" s left"), std::string::npos) << on_out.str();
  on.finish();
  // finish clears the line with a carriage return and the terminal's erase-to-end-of-line
  // sequence.
  EXPECT_NE(on_out.str().find("\r\033[K"), std::string::npos);
  off.finish();
  // A disabled progress writes nothing at all, even after updates and finish.
  EXPECT_EQ(off_out.str(), "");
}

TEST(Pipelines, MissingFileInATsvBatchIsARowAndTheRunGoesOn) {
  // The same batch on one and on two threads; rows must keep argument order either way.
  for (const char* threads : {"-j 1", "-j 2"}) {
    SCOPED_TRACE(threads);
    TempDir work;
    const test::ProgramRun r = test::run_in(
        work, cgscore,
        tsv_run_args(std::string(threads) + " '" + structure("1crn.pdb") + "' nothere.pdb '" +
                     structure("1aki.cif") + "'"));
    // One unopenable file sets the open-failure status although the other two scored.
    EXPECT_EQ(r.status, exit_open_failure);
    const auto rows = tsv_rows(r.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("status"), "ok");
    EXPECT_EQ(rows[1].at("name"), "nothere.pdb");
    // The failed row keeps its place and name, leaves the energies empty and carries the system's
    // message as its reason.
    EXPECT_EQ(rows[1].at("status"), "failed");
    EXPECT_EQ(rows[1].at("total"), "");
    EXPECT_NE(rows[1].at("reason").find("No such file"), std::string::npos);
    EXPECT_EQ(rows[2].at("status"), "ok");
    EXPECT_NE(r.err.find("nothere.pdb"), std::string::npos);
  }
}

TEST(Pipelines, StructuresThatCannotBeScoredAreRows) {
  TempDir work;
  // Two CA atoms make two residues, below the minimum the reason names.
  write_file(work.file("two.pdb"),
             "ATOM      2  CA  ALA A   1       1.000   2.000   3.000\n"
             "ATOM      3  CA  GLY A   2       4.000   2.000   3.000\n");
  // A minimal mmCIF atom_site loop with one atom, so one residue.
  write_file(work.file("one.cif"), "data_e\nloop_\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                                     "_atom_site.Cartn_z\n_atom_site.label_atom_id\n_atom_site.label_comp_id\n"
                                     "_atom_site.label_seq_id\n1 2 3 CA ALA 1\n");
  const test::ProgramRun r = test::run_in(work, cgscore, tsv_run_args("two.pdb one.cif"));
  // Too-small structures are rows with their own status, not failures: the run exits 0.
  EXPECT_EQ(r.status, 0) << r.err;
  const auto rows = tsv_rows(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("status"), "too_small");
  EXPECT_EQ(rows[0].at("residues"), "2");
  EXPECT_EQ(rows[0].at("reason"), "2 residues read, at least 3 needed");
  EXPECT_EQ(rows[1].at("status"), "too_small");
  EXPECT_EQ(rows[1].at("residues"), "1");
}

TEST(Pipelines, JsonlRowsCarryEveryColumn) {
  TempDir work;
  const test::ProgramRun r = test::run_in(
      work, cgscore,
      "-q --data-dir '" + tables_dir + "' --format jsonl '" + structure("1crn.cif") + "' gone.cif");
  EXPECT_EQ(r.status, exit_open_failure);
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  // Every key must appear on both lines, the failed one included, so each line has the same keys.
  for (const char* column : {"name", "model", "chain", "residues", "status", "total",
                                    "pairwise", "sas", "hbond", "short_range", "three_body",
                                    "packing", "triplet", "reason"})
    for (const std::string& line : lines) {
      std::string key = "\"";
      key.append(column).append("\":");
      EXPECT_NE(line.find(key), std::string::npos) << line;
    }
  // The total is written at full precision and must directly follow the status.
  EXPECT_NE(lines[0].find("\"status\":\"ok\",\"total\":-128.49282685179531,"), std::string::npos)
      << lines[0];
  // A failed row writes null for the values it lacks rather than leaving keys out.
  EXPECT_NE(lines[1].find("\"model\":null"), std::string::npos);
  EXPECT_NE(lines[1].find("\"total\":null"), std::string::npos);
}

TEST(Pipelines, RowTextIsEscaped) {
  ResultRow row;
  // A name holding a tab, a quote and a backslash, and a reason holding a newline.
  row.name = "a\tb\"c\\";
  row.reason = "line\nend";
  // The tsv row must still split into exactly the header's width, so the raw tab and newline
  // cannot pass through unescaped.
  EXPECT_EQ(fields(tsv_row(row)).size(), fields(tsv_header()).size());
  // JSON escapes: tab as \t, quote as \", backslash as \\, newline as \n.
  EXPECT_NE(jsonl_row(row).find("\"name\":\"a\\tb\\\"c\\\\\""), std::string::npos);
  EXPECT_NE(jsonl_row(row).find("\"reason\":\"line\\nend\""), std::string::npos);
}

TEST(Pipelines, TsvTermsMatchTheTermsView) {
  TempDir work;
  const std::string file = structure("1crn.pdb");
  const test::ProgramRun tsv = test::run_in(work, cgscore, tsv_run_args("'" + file + "'"));
  const test::ProgramRun terms =
      test::run_in(work, cgscore, "-q --data-dir '" + tables_dir + "' --terms '" + file + "'");
  const auto rows = tsv_rows(tsv.out);
  ASSERT_EQ(rows.size(), 1u);
  // The terms view's second line: name, total, then each term in term_names order.
  const std::vector<std::string> t = fields(split_lines(terms.out).at(1));
  ASSERT_EQ(t.size(), n_terms + 2);  // name, total, the terms
  // Values are compared as text, so both views must print the same digits.
  EXPECT_EQ(rows[0].at("total"), t[1]);
  for (std::size_t k = 0; k < term_names.size(); ++k)
    EXPECT_EQ(rows[0].at(std::string(term_names[k])), t[k + 2]) << term_names[k];
}

// ---------------------------------------------------------------------------
// Models and chains

TEST(Pipelines, ModelsAllGivesOneRowPerModel) {
  struct Case {
    const char* file;
    int models;
  };
  // Multi-model entries as PDB and mmCIF; 1l2y must give 38 models from either form.
  for (const Case c : {Case{"1l2y.pdb", 38}, Case{"1l2y.cif", 38}, Case{"1d3z.pdb", 10}}) {
    SCOPED_TRACE(c.file);
    TempDir work;
    const std::string file = structure(c.file);
    const test::ProgramRun all = test::run_in(work, cgscore, tsv_run_args("--models all '" + file + "'"));
    const test::ProgramRun first = test::run_in(work, cgscore, tsv_run_args("'" + file + "'"));
    EXPECT_EQ(all.status, 0) << all.err;
    const auto rows = tsv_rows(all.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.models));
    for (int m = 1; m <= c.models; ++m) {
      // Each model's row is named file#m, m counting from 1, with m also in the model column.
      EXPECT_EQ(rows[m - 1].at("name"), file + "#" + std::to_string(m));
      EXPECT_EQ(rows[m - 1].at("model"), std::to_string(m));
      EXPECT_EQ(rows[m - 1].at("status"), "ok");
    }
    // Different models must give different totals, so the rows are not one model repeated.
    EXPECT_NE(rows[0].at("total"), rows[1].at("total"));
    // Model 1 scored alone is the default run's row.
    const auto first_rows = tsv_rows(first.out);
    ASSERT_EQ(first_rows.size(), 1u);
    EXPECT_EQ(first_rows[0].at("total"), rows[0].at("total"));
    // The default run scores model 1 only and says on the error stream how many models the file
    // holds.
    EXPECT_NE(first.err.find(std::to_string(c.models) + " models"), std::string::npos) << first.err;
  }
}

TEST(Pipelines, ChainsEachGivesOneRowPerChain) {
  for (const char* file : {"4hhb.pdb", "4hhb.cif"}) {
    SCOPED_TRACE(file);
    TempDir work;
    const std::string path = structure(file);
    // --chains each splits every structure into one row per chain.
    const test::ProgramRun r = test::run_in(work, cgscore, tsv_run_args("--chains each '" + path + "'"));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = tsv_rows(r.out);
    ASSERT_EQ(rows.size(), 4u);
    const char* chains[] = {"A", "B", "C", "D"};
    const char* residues[] = {"141", "146", "141", "146"};
    // Rows follow chain order A to D, each named path:chain, with the chain's own residue count.
    for (std::size_t c = 0; c < 4; ++c) {
      EXPECT_EQ(rows[c].at("chain"), chains[c]);
      EXPECT_EQ(rows[c].at("name"), path + ":" + chains[c]);
      EXPECT_EQ(rows[c].at("residues"), residues[c]);
    }
  }
}

TEST(Pipelines, ChainBoundariesAreNotBreaks) {
  TempDir work;
  // 4hhb: four chains, no break inside any; 1a0q: two chains, breaks in H.
  const test::ProgramRun joined = test::run_in(work, cgscore, tsv_run_args("'" + structure("4hhb.pdb") + "'"));
  // Four chains one after another raise no break message, so a chain boundary is not a break.
  EXPECT_EQ(joined.err.find("broken"), std::string::npos) << joined.err;
  const test::ProgramRun broken = test::run_in(work, cgscore, tsv_run_args("'" + structure("1a0q.pdb") + "'"));
  // A real gap is reported with its chain and residue number, after the file name.
  EXPECT_NE(broken.err.find(structure("1a0q.pdb") + ": chain H residue 96: chain is broken"),
            std::string::npos)
      << broken.err;
  for (const std::string& line : split_lines(broken.err))
    EXPECT_EQ(line.rfind(structure("1a0q.pdb") + ": ", 0), 0u) << line;
}

// ---------------------------------------------------------------------------
// Failure policy and usage

TEST(Pipelines, ClassicStopsAtAMissingFileUnlessKeepGoing) {
  struct Case {
    const char* options;
    int status;
    std::size_t lines;
  };
  // Default classic output stops at the missing file: one line, 1crn's; --keep-going also scores
  // 1aki, on one or two threads, and the status still shows the failure.
  for (const Case c : {Case{"", exit_open_failure, 1}, Case{"--keep-going", exit_open_failure, 2},
                       Case{"--keep-going -j 2", exit_open_failure, 2}}) {
    SCOPED_TRACE(c.options);
    TempDir work;
    const test::ProgramRun r = test::run_in(
        work, cgscore,
        "-q --data-dir '" + tables_dir + "' " + c.options + " '" + structure("1crn.pdb") +
            "' gone.pdb '" + structure("1aki.pdb") + "'");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(split_lines(r.out).size(), c.lines) << r.out;
    EXPECT_NE(r.err.find("gone.pdb"), std::string::npos);
  }
}

TEST(Pipelines, UsageErrorsExitTwo) {
  // Each message names the option and what it takes.
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"--format csv", "cgscore: --format: \"csv\" is no output format; the formats are classic, tsv and jsonl\n"},
      {"--format xml", "the formats are classic, tsv and jsonl"},
      {"--models some", "--models: some not in {first,all}"},
      {"--chains both", "--chains: both not in {joined,each}"},
      {"--threads -1", "--threads"},
      {"--nope", "--nope"},
  };
  for (const auto& c : cases) {
    TempDir work;
    const test::ProgramRun r = test::run_in(work, cgscore, c.args);
    // Every usage error exits with exit_usage and writes nothing to standard output.
    EXPECT_EQ(r.status, exit_usage) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
}

TEST(Pipelines, ListFileNamesTheInputs) {
  TempDir work;
  // A CR LF line end, a blank line and trailing spaces must all be tolerated: two names, two rows.
  write_file(work.file("list"), structure("1crn.pdb") + "\r\n\n" + structure("1aki.cif") + "  \n");
  const test::ProgramRun r = test::run_in(work, cgscore, tsv_run_args("--list list"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tsv_rows(r.out).size(), 2u);
  // A list file that cannot be opened is an open failure naming the list.
  const test::ProgramRun missing = test::run_in(work, cgscore, tsv_run_args("--list nolist"));
  EXPECT_EQ(missing.status, exit_open_failure);
  EXPECT_NE(missing.err.find("nolist"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Parameter directory, installation, conventions

TEST(Pipelines, DataDirectoryOrder) {
  TempDir work;
  // choose_data_dir looks at the process's working folder, so it is changed here and restored at
  // the end.
  const fs::path previous = fs::current_path();
  fs::current_path(work.path());
  RunOptions o;
  // The installed folder exists but ranks below ./energydata/.
  o.installed_data_dir = work.path();  // exists
  EXPECT_EQ(choose_data_dir(o).dir, work.path());  // no ./energydata/
  EXPECT_FALSE(choose_data_dir(o).working_dir_default);
  fs::create_directories("energydata");
  // Once ./energydata/ exists in the working folder it wins over the installed one and is marked
  // as the working-folder default.
  EXPECT_EQ(choose_data_dir(o).dir, "./energydata/");
  EXPECT_TRUE(choose_data_dir(o).working_dir_default);
  // An environment folder outranks ./energydata/, and the option outranks both; neither has to
  // exist.
  o.env_data_dir = "/env";
  EXPECT_EQ(choose_data_dir(o).dir, "/env");
  o.data_dir = "/option";
  EXPECT_EQ(choose_data_dir(o).dir, "/option");
  fs::current_path(previous);
}

// The order of the places, each a directory or not: a named one is taken
// as named; of the others the first that exists, else ./energydata/.
TEST(Pipelines, TableSourcesOrder) {
  TempDir work;
  // A guard that sets the working folder for this test, unlike the manual change in the test
  // above.
  const test::WorkingDirectory in_work(work.path());
  fs::create_directories("installed");
  fs::create_directories("source");
  struct Case {
    TableSources sources;
    // Each case creates or removes ./energydata/ before choosing.
    bool energydata;  // ./energydata/ exists
    std::string dir;
  };
  // Given and env are taken even if missing; e.g. {"", "", "absent", "source"} with no
  // ./energydata/ gives "source", the first that exists.
  const Case cases[] = {
      {{"/given", "/env", "installed", "source"}, true, "/given"},
      {{"", "/env", "installed", "source"}, true, "/env"},
      {{"", "", "installed", "source"}, true, "./energydata/"},
      {{"", "", "installed", "source"}, false, "installed"},
      {{"", "", "absent", "source"}, false, "source"},
      {{"", "", "", "source"}, false, "source"},
      {{"", "", "absent", "gone"}, false, "./energydata/"},
      {{"", "", "", ""}, false, "./energydata/"},
  };
  for (const Case& c : cases) {
    if (c.energydata) fs::create_directories("energydata");
    else fs::remove_all("energydata");
    const DataDirChoice choice = choose_data_dir(c.sources);
    EXPECT_EQ(choice.dir, c.dir) << c.sources.given << "|" << c.sources.env << "|" << c.sources.installed << "|"
                                 << c.sources.source << " energydata " << c.energydata;
    // The default flag is set exactly when the choice is ./energydata/, including the fallback
    // when nothing exists.
    EXPECT_EQ(choice.working_dir_default, c.dir == "./energydata/") << c.dir;
  }
  // The hint names both ways; where nothing was named or found, the places looked in.
  EXPECT_EQ(tables_hint("--data-dir DIR", {"/given", "", "installed", "source"}),
            "point at a folder of parameter tables with --data-dir DIR or CGSCORE_DATA=DIR");
  EXPECT_EQ(tables_hint("data_dir=DIR", {"", "", "absent", "gone"}),
            "point at a folder of parameter tables with data_dir=DIR or CGSCORE_DATA=DIR "
            "(none found in ./energydata/, absent, gone)");
}

// The programs of the build tree find the tables from any working directory:
// CGSCORE_DATA when set, else the source tree's energydata/. Tables that
// cannot be loaded: status 3, the loader's message, and how to point at them.
TEST(Pipelines, ProgramsFindTheTablesFromAnyFolder) {
  const std::string cgtool = std::string(CG_BINARY_DIR) + "/cgtool";
  const std::string source_tables = std::string(CG_SOURCE_DIR) + "/energydata";
  const std::string crn = "'" + structure("1crn.pdb") + "'";
  const std::string hint = "point at a folder of parameter tables with --data-dir DIR or CGSCORE_DATA=DIR";
  struct Case {
    const char* what;
    std::string program, args;
    std::string env;  // CGSCORE_DATA; empty: unset
    int status;
    std::string found;  // in the output (status 0) or the error stream
  };
  // The expected default output is made by naming the source-tree tables explicitly, so the "no
  // tables named" case proves the default is that set.
  const TempDir reference_work;
  const std::string source_line =
      test::run_in(reference_work, cgscore, "-q --data-dir '" + source_tables + "' " + crn).out;
  ASSERT_FALSE(source_line.empty());
  const Case cases[] = {
      {"cgscore, no tables named", cgscore, "-q " + crn, "", 0, source_line},
      {"cgscore, CGSCORE_DATA", cgscore, "-q " + crn, tables_dir, 0, "-128.493"},
      {"cgscore, CGSCORE_DATA missing", cgscore, "-q " + crn, "/nonexistent/tables", 3,
       "cgscore: /nonexistent/tables/"},
      {"cgscore, --data-dir missing", cgscore, "-q --data-dir nothere " + crn, "", 3, "cgscore: nothere/"},
      {"cgtool profile, no tables named", cgtool, "profile " + crn + " --svg p.svg", "", 0, "1crn.pdb\t46\t"},
      {"cgtool profile, CGSCORE_DATA missing", cgtool, "profile " + crn + " --svg p.svg", "/nonexistent/tables", 3,
       "cgtool: /nonexistent/tables/"},
      {"cgtool rebuild, no tables named", cgtool, "rebuild " + crn + " out.pdb", "", 0, ""},
      {"cgtool rebuild, --data-dir missing", cgtool, "rebuild " + crn + " out.pdb --data-dir nothere", "", 3,
       "cgtool: nothere/"},
  };
  // Each case runs in a fresh empty folder, so ./energydata/ can never be found.
  for (const Case& c : cases) {
    const TempDir work;  // no energydata/
    // env -u removes CGSCORE_DATA, so a value in the test runner's environment cannot leak into
    // the case.
    const std::string env = c.env.empty() ? "-u CGSCORE_DATA" : "CGSCORE_DATA='" + c.env + "'";
    const test::ProgramRun r = test::run_in(work, "env", env + " '" + c.program + "' " + c.args);
    // Status 3 means tables that could not be loaded; the loader's message names the path with a
    // trailing slash.
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find(c.found), std::string::npos) << c.what << "\n" << r.out;
    } else {
      EXPECT_NE(r.err.find(c.found), std::string::npos) << c.what << "\n" << r.err;
      const std::string program = fs::path(c.program).filename().string();
      // The error stream must end with the hint, prefixed by the program's own name.
      EXPECT_TRUE(r.err.ends_with("\n" + program + ": " + hint + "\n")) << c.what << "\n" << r.err;
    }
  }
}

TEST(Pipelines, InstalledCgscoreRunsFromAnEmptyFolder) {
  TempDir prefix;
  TempDir empty;
  // Installs the build tree into a temporary prefix, with install output kept for the failure
  // message.
  const std::string install = "cmake --install '" + std::string(CG_BINARY_DIR) + "' --prefix '" +
                              prefix.path() + "' > '" + prefix.file("install.log") + "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << read_file(prefix.file("install.log"));
  for (const char* f : {"bin/cgscore", "bin/rotprep", "bin/cgtool", "bin/cgtrain",
                        "share/cgscore/energydata/e_pairwise.dat",
                        "include/cgscore/driver/score_run.hpp"})
    EXPECT_TRUE(fs::exists(prefix.file(f))) << f;
  bool package_config = false;
  // The package config file may be anywhere under the prefix; only its presence is checked.
  for (const auto& e : fs::recursive_directory_iterator(prefix.path()))
    package_config = package_config || e.path().filename() == "cgscoreConfig.cmake";
  EXPECT_TRUE(package_config);
  // Run from an empty folder with no data option, the installed binary has to find its share/
  // tables.
  const test::ProgramRun ok = test::run_in(empty, prefix.file("bin/cgscore"), "'" + structure("1crn.pdb") + "'");
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The installed tables are the project's default set.
  const TempDir elsewhere;
  const test::ProgramRun in_project = test::run_in(
      elsewhere, cgscore,
      "--data-dir '" + std::string(CG_SOURCE_DIR) + "/energydata' '" + structure("1crn.pdb") + "'");
  // Its output must equal the build-tree binary's with the source tables named, so the installed
  // tables are the default set.
  EXPECT_EQ(ok.out, in_project.out);

  // A project of its own finds the library with find_package and links it.
  TempDir consumer;
  // A separate project that finds the installed package and links the core library target.
  write_file(consumer.file("CMakeLists.txt"),
             "cmake_minimum_required(VERSION 3.20)\nproject(consumer CXX)\n"
             "set(CMAKE_CXX_STANDARD 20)\nfind_package(cgscore REQUIRED)\n"
             "add_executable(consumer main.cpp)\n"
             "target_link_libraries(consumer PRIVATE cgscore::cgcore)\n");
  write_file(consumer.file("main.cpp"),
             "#include <iostream>\n#include \"io/structure_file.hpp\"\n"
             "int main() { std::cout << cg::has_structure_extension(\"model.PDB.gz\") << '\\n'; }\n");
  const std::string build = "cmake -S '" + consumer.path() + "' -B '" + consumer.file("b") +
                            "' -DCMAKE_PREFIX_PATH='" + prefix.path() + "' > '" +
                            consumer.file("log") + "' 2>&1 && cmake --build '" +
                            consumer.file("b") + "' >> '" + consumer.file("log") + "' 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0) << read_file(consumer.file("log"));
  // has_structure_extension must accept the upper-case "model.PDB.gz", printed as 1.
  EXPECT_EQ(test::run_in(consumer, consumer.file("b/consumer"), "").out, "1\n");
}

TEST(Pipelines, EveryProgramHasHelpAndVersion) {
  TempDir work;
  for (const char* program : {"cgscore", "rotprep", "cgtool", "cgtrain"}) {
    const std::string path = std::string(CG_BINARY_DIR) + "/" + program;
    // --version prints the program name, a space and the build's version, then a newline.
    const test::ProgramRun version = test::run_in(work, path, "--version");
    EXPECT_EQ(version.status, 0) << program;
    EXPECT_EQ(version.out, std::string(program) + " " + CG_VERSION + "\n");
    const test::ProgramRun help = test::run_in(work, path, "--help");
    EXPECT_EQ(help.status, 0) << program;
    // Help only has to exit 0 with some text on standard output.
    EXPECT_FALSE(help.out.empty()) << program;
  }
}

}  // namespace
}  // namespace cg

namespace cg {
namespace {

// Every input gives a row, whatever the case of its extension or whether a
// link still leads somewhere; a structure over --max-residues says how many
// residues it holds; results that cannot be written fail the run.
TEST(Pipelines, InputsNeverVanishAndWriteFailuresExitOne) {
  TempDir work;
  fs::create_directories(work.file("models/sub"));
  // Upper-case extensions, a gzip copy in a subfolder, a link to a file never created, and a file
  // argument beside the folder.
  fs::copy_file(structure("1crn.pdb"), work.file("models/A.PDB"));
  write_gzip(structure("1crn.cif"), work.file("models/sub/B.CIF.GZ"));
  fs::create_symlink(work.file("gone.pdb"), work.file("models/dangling.pdb"));
  fs::copy_file(structure("1crn.cif"), work.file("C.CIF"));
  const test::ProgramRun r =
      test::run_in(work, cgscore, "--format tsv --max-residues 40 --data-dir '" + tables_dir + "' models C.CIF");
  // The dangling link's failed row sets exit_input for the run.
  EXPECT_EQ(r.status, exit_input) << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  // A header and four rows, none missing.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  const struct {
    const char* name;
    const char* status;
    const char* residues;
  } expected[] = {{"models/A.PDB", "too_large", "46"},
                  {"models/dangling.pdb", "failed", "0"},
                  {"models/sub/B.CIF.GZ", "too_large", "46"},
                  {"C.CIF", "too_large", "46"}};
  for (std::size_t i = 0; i < 4; ++i) {
    std::vector<std::string> f;
    std::stringstream in(lines[i + 1]);
    // Columns 0, 3 and 4 are name, residues and status in the tsv header.
    for (std::string s; std::getline(in, s, '\t');) f.push_back(s);
    EXPECT_EQ(f.at(0), expected[i].name);
    EXPECT_EQ(f.at(4), expected[i].status) << lines[i + 1];
    EXPECT_EQ(f.at(3), expected[i].residues) << lines[i + 1];
  }
  for (const char* format : {"classic", "tsv", "jsonl"}) {
    // Standard output goes to /dev/full, where every write fails, for each output format.
    const std::string command = "cd '" + work.path() + "' && '" + cgscore + "' --format " + format +
                                " --data-dir '" + tables_dir + "' models/A.PDB > /dev/full 2> err.txt";
    // std::system returns a wait status, hence WIFEXITED and WEXITSTATUS before comparing with
    // exit_input.
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == exit_input) << format;
    EXPECT_NE(read_file(work.file("err.txt")).find("could not all be written"), std::string::npos) << format;
  }
}

}  // namespace
}  // namespace cg
