// cgtool as users run it: the built program in a fresh working directory,
// on real structures from the shared folder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/pdb_reader.hpp"
#include "support/program_run.hpp"
#include "support/reference_fit.hpp"
#include "support/ss_records.hpp"
#include "support/synthetic_params.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"
#include "toolkit/internal_coords.hpp"
#include "geometry/superpose.hpp"

namespace cg {
namespace {

using test::ProgramRun;
using TempDir = test::ScopedTempDir;
using testing::Point;

// Shared structure files are named by entry ID under this folder; callers add ".pdb" or ".cif"
// themselves.
const std::string kStructures = std::string(CG_SHARED_DIR) + "/structures/";

// Runs the built binary with `work` as the working directory, so relative names in `args` and any
// output files resolve inside the temporary folder.
ProgramRun cgtool(const TempDir& work, const std::string& args) {
  return test::run_in(work, CG_BINARY_DIR "/cgtool", args);
}

// Model `number` of a multi-model file as a file of its own.
std::string extract_model(const TempDir& work, const std::string& source, int number) {
  // Copies only the ATOM lines between the matching MODEL record and the next ENDMDL. Other
  // records are dropped, and a source that cannot be opened gives an empty file.
  std::ifstream in(source);
  std::ostringstream out;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    // The model serial is read from columns 11–14, so "MODEL        2" gives 2 and switches
    // copying on only when that equals `number`.
    if (line.rfind("MODEL", 0) == 0) inside = std::stoi(line.substr(10, 4)) == number;
    else if (line.rfind("ENDMDL", 0) == 0) inside = false;
    else if (inside && line.rfind("ATOM", 0) == 0) out << line << "\n";
  }
  // The copy is named model<number>.pdb in the work folder, so extracting the same model twice in
  // one folder overwrites it.
  const std::string path = work.file("model" + std::to_string(number) + ".pdb");
  test::write_file(path, out.str());
  return path;
}

// Residues are addressed 1..n, where n is the count import_pdb reports.
struct ReadBack {
  Structure residues;
  int n = 0;
};

ReadBack read(const std::string& path) {
  ReadBack s;
  std::ostringstream messages;
  // The importer's messages are collected and discarded; only the residue count and the filled
  // structure are kept.
  s.n = import_pdb(max_residues, path, s.residues, messages).n;
  return s;
}

// Converts to the Point type that the independent reference fit takes.
Point point(const Vec3& v) { return {v[0], v[1], v[2]}; }

// The RMSD line: digits, a point, six decimals.
double parse_rmsd(const ProgramRun& r) {
  // Exactly six decimals and a newline means size == point + 8; for "1.234567\n" the point is at 1
  // and the size is 9. A mismatch is reported without stopping, and the value is still parsed.
  const auto point = r.out.find('.');
  EXPECT_TRUE(point != std::string::npos && point > 0 && r.out.size() == point + 8 && r.out.back() == '\n' &&
              r.out.find_first_not_of("0123456789.\n") == std::string::npos)
      << r.out;
  return std::stod(r.out);
}

// Each side is either a plain shared entry or entry:model for one model of a multi-model file.
struct Pair {
  std::string reference, model;  // a file name, or "1d3z:2" for model 2 of 1d3z
};

// "1aki" maps to the shared 1aki.pdb. "1d3z:2" splits at the colon, and model 2 of 1d3z.pdb is
// written into the work folder.
std::string resolve(const TempDir& work, const std::string& entry) {
  const auto colon = entry.find(':');
  if (colon == std::string::npos) return kStructures + entry + ".pdb";
  return extract_model(work, kStructures + entry.substr(0, colon) + ".pdb", std::stoi(entry.substr(colon + 1)));
}

// NMR models of one entry and crystal structures of one family.
const Pair kPairs[] = {
    {"1d3z:1", "1d3z:2"}, {"1d3z:1", "1d3z:7"}, {"1aki", "4lzt"},
    {"1aki", "1dpx"},     {"4lzt", "1dpx"},     {"d1cih__", "d1crj__"},
};

// For each pair, an independent CA superposition supplies the expected RMSD and transform. The
// program's printed RMSD and its fitted output file are then checked against both.
TEST(CgtoolRmsd, FitOnCalphaAgreesWithAnIndependentSuperposition) {
  for (const Pair& p : kPairs) {
    // Each pair gets a fresh folder, so extracted models and fitted.pdb from one pair never leak
    // into the next.
    TempDir work;
    const std::string ref_path = resolve(work, p.reference), model_path = resolve(work, p.model);
    const ReadBack ref = read(ref_path), model = read(model_path);
    // Residues are paired by index, so both sides must have the same count.
    ASSERT_EQ(ref.n, model.n) << p.reference << " " << p.model;

    std::vector<Point> a, b;
    // CA presence is tested on the model only; the reference is read at the same index.
    for (int i = 1; i <= model.n; ++i)
      if (model.residues(i).has(slot_ca)) {
        a.push_back(point(ref.residues(i).atom(slot_ca)));
        b.push_back(point(model.residues(i).atom(slot_ca)));
      }
    const testing::ReferenceFit expected = testing::reference_fit(a, b);

    // Method 3 is run with --fit, and its result is compared against the CA-only reference fit
    // built above.
    const ProgramRun r = cgtool(work, "rmsd --fit --method 3 '" + ref_path + "' '" + model_path + "' --out fitted.pdb");
    ASSERT_EQ(r.status, 0) << r.err;
    const double printed = parse_rmsd(r);
    // A tolerance of 1e-6 covers the rounding of a value printed to six decimals.
    EXPECT_NEAR(printed, expected.rmsd, 1e-6) << p.reference << " vs " << p.model;
    // Both sides of every pair differ, so a program that printed zero would not pass.
    EXPECT_GT(printed, 0.1);

    // The written model: every atom moved by the same fit (3 decimals).
    const ReadBack fitted = read(work.file("fitted.pdb"));
    // The fitted file must keep every residue so atoms can be matched by index.
    ASSERT_EQ(fitted.n, model.n);
    for (int i = 1; i <= model.n; ++i)
      for (int k = 1; k <= max_slots; ++k) {
        if (!model.residues(i).has(k)) continue;
        // Every present atom, not just CA, must be moved by the CA-derived transform. A tolerance
        // of 6e-4 allows for the 5e-4 rounding of three-decimal PDB coordinates.
        const Point want = testing::apply_fit(expected, point(model.residues(i).atom(k)));
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(fitted.residues(i).atom(k)[c], want[c], 6e-4) << p.model << " residue " << i << " slot " << k;
      }
  }
}

// Calls protein_rmsd directly for methods 1 and 2, on the atoms rmsd_selects picks, and compares
// the result with the reference fit over those same atoms.
TEST(CgtoolRmsd, AllAtomMethodsAgreeWithTheIndependentFitOnNmrModels) {
  TempDir work;
  const ReadBack ref = read(resolve(work, "1d3z:1"));
  const ReadBack model = read(resolve(work, "1d3z:2"));
  for (int method : {1, 2}) {
    std::vector<Point> a, b;
    for (int i = 1; i <= model.n; ++i)
      for (int k = 1; k <= max_slots; ++k)
        if (model.residues(i).has(k) && rmsd_selects(method, i, model.n, k)) {
          a.push_back(point(ref.residues(i).atom(k)));
          b.push_back(point(model.residues(i).atom(k)));
        }
    // protein_rmsd works on a copy, so any change it makes cannot reach model.residues, which the
    // next method reuses.
    Structure moved = model.residues;
    double rmsd = 0.0;
    protein_rmsd(ref.residues, moved, rmsd, method, 1);
    // No printing is involved here, so the tolerance can be much tighter than for the program's
    // output.
    EXPECT_NEAR(rmsd, testing::reference_fit(a, b).rmsd, 1e-9) << "method " << method;
  }
}

// Without --fit, the expected value is the plain CA RMSD over every residue, with no
// superposition.
TEST(CgtoolRmsd, WithoutFitComparesTheCoordinatesAsTheyStand) {
  TempDir work;
  const ReadBack ref = read(kStructures + "1aki.pdb"), model = read(kStructures + "4lzt.pdb");
  double sum = 0.0;
  for (int i = 1; i <= ref.n; ++i)
    for (int c = 0; c < 3; ++c) {
      // Every residue 1..n is assumed to have a CA in both files at the same index.
      const double d = model.residues(i).atom(slot_ca)[c] - ref.residues(i).atom(slot_ca)[c];
      sum += d * d;
    }
  const ProgramRun r = cgtool(work, "rmsd '" + kStructures + "1aki.pdb' '" + kStructures + "4lzt.pdb'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Squared differences over all three axes are summed, divided by the residue count, then
  // square-rooted.
  EXPECT_NEAR(parse_rmsd(r), std::sqrt(sum / ref.n), 1e-6);
}

// Each case must exit with status 1, print nothing on stdout, and mention every listed substring
// on stderr.
TEST(CgtoolRmsd, RuntimeErrorsNameTheFile) {
  TempDir work;
  // Residues without CA: method 3 has nothing to compare.
  test::write_file(work.file("noca.pdb"),
                   "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00 10.00\n"
                   "ATOM      2  C   ALA A   1       1.500   0.000   0.000  1.00 10.00\n");
  // The same residue with one atom fewer than the model.
  test::write_file(work.file("short.pdb"), "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00 10.00\n");
  struct Case {
    std::string args;
    std::vector<std::string> mentions;
  };
  const std::string crn = kStructures + "1crn.pdb", ubq = kStructures + "1ubq.pdb";
  // 1crn has 46 residues and 1ubq has 76, so the length mismatch message is expected to give both
  // counts and both paths.
  const Case cases[] = {
      {"rmsd '" + crn + "' '" + ubq + "'", {crn, ubq, "46", "76"}},
      {"rmsd missing.pdb '" + crn + "'", {"missing.pdb"}},
      {"rmsd noca.pdb noca.pdb --method 3 --fit", {"noca.pdb", "no atom"}},
      {"rmsd short.pdb noca.pdb --method 1", {"short.pdb", "noca.pdb", "C"}},
      {"ss missing.pdb", {"missing.pdb"}},
      {"dihedrals missing.pdb", {"missing.pdb"}},
  };
  // One work folder serves every case, since none of them writes output.
  for (const Case& c : cases) {
    const ProgramRun r = cgtool(work, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    for (const std::string& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << c.args << ": " << r.err;
  }
}

// Usage errors exit with 2 and say something on stderr. Every --help form exits with 0 and prints
// "Usage" on stdout.
TEST(Cgtool, UsageErrorsAndHelp) {
  TempDir work;
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"", 2},
      {"frobnicate", 2},
      {"rmsd", 2},
      {"rmsd a.pdb", 2},
      {"rmsd a.pdb b.pdb --method 4", 2},
      {"rmsd a.pdb b.pdb --method x", 2},
      {"rmsd a.pdb b.pdb --out c.pdb", 2},  // --out needs --fit
      {"ss", 2},
      {"ss a.pdb --bogus", 2},
      {"dihedrals", 2},
      {"rebuild a.pdb", 2},
      {"--help", 0},
      {"rmsd --help", 0},
      {"ss --help", 0},
      {"dihedrals --help", 0},
      {"rebuild --help", 0},
  };
  for (const Case& c : cases) {
    const ProgramRun r = cgtool(work, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_NE(r.out.find("Usage"), std::string::npos) << c.args;
    } else {
      EXPECT_NE(r.err, "") << c.args;
    }
  }
}

// --- ss ------------------------------------------------------------------------

TEST(CgtoolSs, LettersFollowTheHelixAndSheetRecords) {
  TempDir work;
  // Well-resolved structures of both classes; the figures of all shared
  // structures come from bench/ss_agreement.
  test::SsAgreement full, ca;
  // Each structure is run in full-atom mode and in --ca mode, and the counts are summed separately
  // per mode.
  for (const char* id : {"1crn", "1ubq", "1aki", "2igd", "1dix", "3ptb"}) {
    const std::string path = kStructures + id + ".pdb";
    const std::string recorded = test::recorded_ss(path);
    for (bool ca_mode : {false, true}) {
      const ProgramRun r = cgtool(work, std::string("ss ") + (ca_mode ? "--ca '" : "'") + path + "'");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // The output must be H, S and L letters followed by one trailing newline. The first
      // non-letter must be that final character.
      ASSERT_TRUE(r.out.size() > 1 && r.out.back() == '\n' && r.out.find_first_not_of("HSL") == r.out.size() - 1)
          << r.out;
      const std::string letters = r.out.substr(0, r.out.size() - 1);
      // The program must give one letter per residue in the recorded assignment.
      ASSERT_EQ(letters.size(), recorded.size()) << id;
      (ca_mode ? ca : full) += test::compare_ss(recorded, letters);
    }
  }
  // The floors below are ratios of the counts compare_ss summed. CA mode allows a lower helix
  // floor on the found side (0.6) but demands 0.95 on the correct side, and has no strand-correct
  // floor.
  auto share = [](int part, int whole) { return static_cast<double>(part) / whole; };
  EXPECT_GT(share(full.helix_found, full.helix_recorded), 0.8);
  EXPECT_GT(share(full.helix_correct, full.helix_assigned), 0.9);
  EXPECT_GT(share(full.strand_found, full.strand_recorded), 0.8);
  EXPECT_GT(share(full.strand_correct, full.strand_assigned), 0.85);
  EXPECT_GT(share(ca.helix_found, ca.helix_recorded), 0.6);
  EXPECT_GT(share(ca.helix_correct, ca.helix_assigned), 0.95);
  EXPECT_GT(share(ca.strand_found, ca.strand_recorded), 0.8);
}

// 1lzh is a CA trace. Full-atom mode still exits with 0 but suggests --ca on stderr; --ca mode is
// silent and finds a helix run of at least four residues.
TEST(CgtoolSs, CalphaTraceWarnsInFullAtomModeAndWorksWithCa) {
  TempDir work;
  const std::string path = kStructures + "1lzh.pdb";
  const ProgramRun full = cgtool(work, "ss '" + path + "'");
  EXPECT_EQ(full.status, 0);
  EXPECT_NE(full.err.find("--ca"), std::string::npos) << full.err;
  const ProgramRun ca = cgtool(work, "ss --ca '" + path + "'");
  EXPECT_EQ(ca.status, 0) << ca.err;
  EXPECT_EQ(ca.err, "");
  EXPECT_NE(ca.out.find("HHHH"), std::string::npos) << ca.out;
}

// --- dihedrals -----------------------------------------------------------------

TEST(CgtoolDihedrals, OneLinePerResidueInDegrees) {
  // Each output line is checked against phi and psi that internal_coordinates computes from the
  // same file.
  TempDir work;
  const std::string path = kStructures + "1crn.pdb";
  const ProgramRun r = cgtool(work, "dihedrals '" + path + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = test::split_lines(r.out);
  ReadBack s = read(path);
  // The program must print exactly one line per imported residue.
  ASSERT_EQ(static_cast<int>(lines.size()), s.n);
  internal_coordinates(s.residues);
  // Fixed columns: number (5), name, phi and psi (9 each, 3 decimals or
  // "n/a"), cis flag (3).
  auto angle_field = [](const std::string& f) {
    // An angle field is accepted as "n/a" after leading blanks, or with the point four from the
    // end. For example, "  -63.512" has size 9 and the point at 5.
    const auto point = f.find('.');
    return f.find_first_not_of(' ') != std::string::npos &&
           (f.substr(f.find_first_not_of(' ')) == "n/a" || (point != std::string::npos && point == f.size() - 4));
  };
  for (int i = 1; i <= s.n; ++i) {
    const std::string& line = lines[i - 1];
    // The fixed width is 30 characters: number 5, a blank and a three-letter name 4, phi 9, psi 9,
    // and the cis flag 3.
    ASSERT_EQ(line.size(), 5u + 4 + 9 + 9 + 3) << line;
    std::string m[5] = {line.substr(0, 5), line.substr(6, 3), line.substr(9, 9), line.substr(18, 9), line.substr(27)};
    ASSERT_TRUE(angle_field(m[2]) && angle_field(m[3])) << line;
    ASSERT_TRUE(m[4] == "  0" || m[4] == "  1") << line;
    // Leading blanks are stripped so the fields compare as bare numbers and names.
    for (auto& f : m) f.erase(0, f.find_first_not_of(' '));
    EXPECT_EQ(std::stoi(m[0]), i);
    EXPECT_EQ(m[1], std::string(residue_name(s.residues(i).type)));
    // Residue 1 has no phi and the last residue no psi.
    if (i == 1) {
      EXPECT_EQ(m[2], "n/a");
    } else {
      // The stored angle is in radians. It is converted to degrees, and 5e-4 matches three printed
      // decimals.
      EXPECT_NEAR(std::stod(m[2]), s.residues(i).phi * 180.0 / 3.141592653589793, 5e-4);
    }
    if (i == s.n) {
      EXPECT_EQ(m[3], "n/a");
    } else {
      EXPECT_NEAR(std::stod(m[3]), s.residues(i).psi * 180.0 / 3.141592653589793, 5e-4);
    }
  }
}

TEST(CgtoolDihedrals, CisProlinesAndChainBreaks) {
  TempDir work;
  // 1a0q: two chains and five cis-proline peptides.
  const ProgramRun r = cgtool(work, "dihedrals '" + kStructures + "1a0q.pdb'");
  ASSERT_EQ(r.status, 0) << r.err;
  int cis = 0, cis_pro = 0, undefined_phi = 0;
  for (const std::string& line : test::split_lines(r.out)) {
    // The last character is the cis flag, either 1 or 0.
    const bool flag = line.back() == '1';
    cis += flag;
    cis_pro += flag && line.find(" PRO ") != std::string::npos;
    // Columns 10–18 hold all of the phi field except its first column. That is enough to find
    // "n/a", which ends at the field's end.
    undefined_phi += line.substr(10, 9).find("n/a") != std::string::npos;
  }
  // Exactly five lines are flagged cis, and every flagged line is a PRO line.
  EXPECT_EQ(cis, 5);
  EXPECT_EQ(cis_pro, 5);
  // The first residue of each chain at least, and residues after the gaps.
  EXPECT_GE(undefined_phi, 2);
}

// --- rebuild -------------------------------------------------------------------

TEST(CgtoolRebuild, KeepsTheTraceAndAddsBackboneAtoms) {
  TempDir work;
  // energydata is the default table folder, and "other" is reached only through --data-dir.
  test::write_synthetic_params(work.file("energydata"), 5);
  test::write_synthetic_params(work.file("other"), 6);
  const std::string path = kStructures + "1crn.pdb";
  const ReadBack input = read(path);
  // The default directory, a relative one and an absolute, nested one.
  for (const std::string& extra : {std::string(""), std::string(" --data-dir other"),
                                   " --data-dir '" + work.file("other") + "'"}) {
    const ProgramRun r = cgtool(work, "rebuild '" + path + "' out.pdb" + extra);
    ASSERT_EQ(r.status, 0) << r.err;
    const ReadBack out = read(work.file("out.pdb"));
    ASSERT_EQ(out.n, input.n);
    for (int i = 1; i <= out.n; ++i) {
      // CA positions must come through unchanged to within three-decimal rounding.
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out.residues(i).atom(slot_ca)[c], input.residues(i).atom(slot_ca)[c], 5e-4);
      // Every residue gets N; the peptide units give C and O to residues
      // 1..n-1, which also get CB unless glycine; nothing beyond CB is kept.
      EXPECT_TRUE(out.residues(i).has(slot_n)) << i;
      // The last residue gets no C, O or CB, because no peptide unit follows it.
      EXPECT_EQ(out.residues(i).has(slot_c), i < out.n) << i;
      EXPECT_EQ(out.residues(i).has(slot_o), i < out.n) << i;
      EXPECT_EQ(out.residues(i).has(slot_cb), i < out.n && out.residues(i).type != type_gly) << i;
      for (int k = slot_cb + 1; k <= max_slots; ++k) EXPECT_FALSE(out.residues(i).has(k));
    }
  }
  // Tables that cannot be loaded: status 3, as for every program.
  const ProgramRun missing = cgtool(work, "rebuild '" + path + "' out.pdb --data-dir nothere");
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("nothere/"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace cg

// --- every structure format -------------------------------------------------------
namespace cg {
namespace {

// The toolkit reads what cgscore reads: a gzipped PDB file and an mmCIF file
// (plain or gzipped) give what the plain PDB file gives.
TEST(Cgtool, ReadsEveryStructureFormat) {
  TempDir work;
  // Copies the PDB and mmCIF files into the work folder. gzip -k then adds .gz copies and keeps
  // the originals, so all four forms sit side by side.
  ASSERT_EQ(std::system(("cp '" + kStructures + "1crn.pdb' '" + kStructures + "1crn.cif' '" + work.path() +
                         "' && gzip -k '" + work.file("1crn.pdb") + "' '" + work.file("1crn.cif") + "'")
                            .c_str()),
            0);
  const std::string plain_ss = cgtool(work, "ss 1crn.pdb").out;
  // 1crn gives 46 letters plus a newline.
  ASSERT_EQ(plain_ss.size(), 47u);
  for (const char* form : {"1crn.pdb.gz", "1crn.cif", "1crn.cif.gz"}) {
    SCOPED_TRACE(form);
    const ProgramRun ss = cgtool(work, std::string("ss ") + form);
    EXPECT_EQ(ss.status, 0) << ss.err;
    EXPECT_EQ(ss.out, plain_ss);
    // Fitting the plain file against the same structure in another format must give an RMSD of
    // zero to the printed digits.
    const ProgramRun rmsd = cgtool(work, std::string("rmsd --fit 1crn.pdb ") + form);
    EXPECT_EQ(rmsd.status, 0) << rmsd.err;
    EXPECT_NE(rmsd.out.find("0.000"), std::string::npos) << rmsd.out;
    // Each format must also feed perturb, whose output must read back with all 46 residues.
    const ProgramRun perturb = cgtool(work, std::string("perturb ") + form + " moved.pdb --sigma 0.5");
    EXPECT_EQ(perturb.status, 0) << perturb.err;
    std::ostringstream messages;
    Structure moved;
    EXPECT_EQ(import_pdb(max_residues, work.file("moved.pdb"), moved, messages).n, 46);
  }
}

}  // namespace
}  // namespace cg
