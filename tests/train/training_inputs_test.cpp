// What cgtrain reads besides the training chains: the family table that
// names every chain's family, and the full-atom chains matched to the
// training chains by file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/support.hpp"
#include "support/text_files.hpp"
#include "train/training_inputs.hpp"

namespace cg {
namespace {

TEST(TrainingInputs, FamilyTableNamesEveryTrainingChainsFamily) {
  const test::ScopedTempDir dir("training_inputs");
  // Training paths are matched to table rows by file name alone, so "/data/b.pdb" takes the row
  // for "b.pdb", and families come back in this order, b's first.
  const std::vector<std::string> training = {"/data/b.pdb", "a.pdb"};
  struct Case {
    const char* what;
    std::string table;
    // An empty list marks a case that must throw; the expected families are never empty.
    std::vector<std::string> families;  // empty: the error below
    std::string error;  // after the table's folder
  };
  // The first table shows that a "#" header, a blank line and a third column are skipped, and a
  // family may equal a chain name.
  const Case cases[] = {
      {"as --write-families writes it", "# name\tfamily\na.pdb\ta.pdb\ttrain\n\nb.pdb\ta.pdb\tvalidation\n",
       {"a.pdb", "a.pdb"}, ""},
      {"a later line wins", "a.pdb f1\nb.pdb f2\na.pdb f3\n", {"f2", "f3"}, ""},
      {"a line without its family", "a.pdb f1\nb.pdb\n", {}, "families.tsv:2: expected name and family"},
      {"a training chain not listed", "a.pdb f1\n", {}, "families.tsv: no family for /data/b.pdb"},
  };
  const std::string path = dir.file("families.tsv");
  for (const Case& c : cases) {
    test::write_file(path, c.table);
    if (c.error.empty()) {
      // For "a later line wins", b gets f2 and a's f3 overrides f1, giving {"f2", "f3"}.
      EXPECT_EQ(read_chain_families(path, training), c.families) << c.what;
      continue;
    }
    try {
      read_chain_families(path, training);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const InputError& e) {
      // Messages start with the table's full path, e.g. "<dir>/families.tsv:2: expected name and
      // family".
      EXPECT_EQ(std::string(e.what()), dir.path() + "/" + c.error) << c.what;
    }
  }
  // A table that does not exist is an InputError too.
  EXPECT_THROW(read_chain_families(dir.file("absent.tsv"), training), InputError);
}

TEST(TrainingInputs, FullAtomChainsMatchTheTrainingFileNames) {
  const test::ScopedTempDir dir("training_inputs");
  for (const char* name : {"c.pdb", "a.pdb", "b.pdb", "a.cif", "notes.txt"}) test::write_file(dir.file(name), "");
  const std::vector<std::string> training = {"/elsewhere/c.pdb", "a.pdb", "d.pdb"};
  // Only "a.pdb" and "c.pdb" match a training name; "d.pdb" has no file and is left out, and
  // results are sorted by name, not by training order.
  EXPECT_EQ(matching_fullatom_files(dir.path(), training, false),
            (std::vector<std::string>{dir.file("a.pdb"), dir.file("c.pdb")}));
  // With true, every .pdb file in the folder is returned, but "a.cif" and "notes.txt" still are
  // not.
  EXPECT_EQ(matching_fullatom_files(dir.path(), training, true),
            (std::vector<std::string>{dir.file("a.pdb"), dir.file("b.pdb"), dir.file("c.pdb")}));
}

}  // namespace
}  // namespace cg
