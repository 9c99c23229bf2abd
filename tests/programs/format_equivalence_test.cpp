// One entry, one answer: every PDB/mmCIF pair of the shared structures, and an
// mmCIF written by gemmi (without group_PDB, as gemmi writes it) of every
// shared PDB file with waters or ligands, give the same residues and the same
// energies from .pdb, .pdb.gz, .cif and .cif.gz.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "energy/terms.hpp"
#include "support/program_run.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"

namespace cg {
namespace {

namespace fs = std::filesystem;
using TempDir = test::ScopedTempDir;

std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream in(line);
  for (std::string s; std::getline(in, s, '\t');) f.push_back(s);
  return f;
}

// The shared PDB files the index marks as holding HETATM records.
std::vector<std::string> pdb_files_with_hetero_records(const std::string& dir) {
  std::vector<std::string> ids;
  std::ifstream index(dir + "/INDEX.tsv");
  for (std::string row; std::getline(index, row);) {
    const std::vector<std::string> f = tab_fields(row);
    if (f.size() > 6 && f[0].ends_with(".pdb") && f[6].find("hetatm") != std::string::npos)
      ids.push_back(f[0].substr(0, f[0].size() - 4));
  }
  return ids;
}

TEST(FormatEquivalence, EveryFormOfAnEntryGivesOneAnswer) {
  const std::string shared = test::shared_dir() + "/structures";
  TempDir work;
  struct Entry {
    std::string id;
    std::string cif;  // the mmCIF source: the archive's own, or gemmi's
  };
  std::vector<Entry> entries;
  for (const auto& e : fs::directory_iterator(shared)) {
    const fs::path p = e.path();
    if (p.extension() == ".cif" && fs::exists(fs::path(p).replace_extension(".pdb")))
      entries.push_back({p.stem().string(), p.string()});
  }
  for (const std::string& id : pdb_files_with_hetero_records(shared)) {
    const std::string cif = work.file("written_by_gemmi_" + id + ".cif");
    const std::string convert = "gemmi convert '" + shared + "/" + id + ".pdb' '" + cif + "' 2>/dev/null";
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert << " (Debian package gemmi)";
    entries.push_back({"gemmi_" + id, cif});
  }
  ASSERT_GE(entries.size(), 30u);

  // Four files per entry, scored in one run.
  std::string names;
  for (const Entry& e : entries) {
    const std::string pdb_id = e.id.starts_with("gemmi_") ? e.id.substr(6) : e.id;
    const std::string base = work.file(e.id);
    fs::copy_file(shared + "/" + pdb_id + ".pdb", base + ".pdb");
    fs::copy_file(e.cif, base + ".cif", fs::copy_options::overwrite_existing);
    const std::string zip = "gzip -kf '" + base + ".pdb' '" + base + ".cif'";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    for (const char* ext : {".pdb", ".pdb.gz", ".cif", ".cif.gz"}) names += base + ext + "\n";
  }
  test::write_file(work.file("names"), names);
  const test::ProgramRun run =
      test::run_in(work, std::string(CG_BINARY_DIR) + "/cgscore",
                   "--format tsv --max-residues 0 --list names --data-dir '" + std::string(CG_SOURCE_DIR) + "/energydata'");
  ASSERT_EQ(run.status, 0) << run.err;

  std::map<std::string, std::vector<std::vector<std::string>>> forms;  // entry -> rows
  std::vector<std::string> header;
  for (const std::string& line : test::split_lines(run.out)) {
    std::vector<std::string> f = tab_fields(line);
    if (header.empty()) {
      header = f;
      continue;
    }
    const std::string name = fs::path(f[0]).filename().string();
    forms[name.substr(0, name.find('.'))].push_back(std::move(f));
  }
  ASSERT_EQ(forms.size(), entries.size());
  // total and a column per term, then (after reason) quality and native_z
  std::vector<std::size_t> numbers;
  for (std::size_t c = 5; c <= 5 + n_terms; ++c) numbers.push_back(c);
  numbers.insert(numbers.end(), {7 + n_terms, 8 + n_terms});
  for (const auto& [id, rows] : forms) {
    SCOPED_TRACE(id);
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
      EXPECT_EQ(row[4], "ok") << row[0] << ": " << row.back();
      EXPECT_EQ(row[3], rows[0][3]) << row[0] << " residues";
      for (const std::size_t c : numbers)
        EXPECT_NEAR(std::stod(row[c]), std::stod(rows[0][c]), 1e-6) << row[0] << " " << header[c];
    }
  }
}

}  // namespace
}  // namespace cg
