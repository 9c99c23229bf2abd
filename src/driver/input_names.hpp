// The structure names of a cgscore run: read from a stream one per line,
// or given as arguments or in a list file, where directories are walked for
// structure files.
#pragma once
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace cg {

// The names for `arguments`, in order: a directory gives its structure
// files (.pdb, .ent, .cif, .mmcif, each also .gz, in any case; in every
// subfolder; links that lead nowhere too, so that their rows say so) in
// sorted path order; anything else (a file, a name that does not exist) is
// kept as given, so that the scoring reports what is wrong with it.
std::vector<std::string> expand_inputs(const std::vector<std::string>& arguments);

// The names listed in `list_file`, one per line (line ends CR LF or LF,
// trailing blanks removed, empty lines skipped), each expanded as above.
// Throws InputError when the list cannot be read.
std::vector<std::string> read_name_list(const std::string& list_file);

// Longest input line taken as a name (the system's longest path): a longer
// line is no file name, and the run stops there rather than reading on
// through what may be an endless stream without line ends.
inline constexpr std::size_t max_name_line = 4096;

// Reads the next name: the line without its CR and trailing blanks. False
// at the end of the input. A line longer than max_name_line is not read to
// its end: InputError.
bool read_name(std::istream& in, std::string& name);

// Where the names of a run come from: the stream, or a list made up front.
struct NameSource {
  std::istream* in = nullptr;
  std::vector<std::string> names;
  std::size_t next = 0;

  // The next name; false when there is none left. A blank line names
  // nothing and is passed over, from the stream as in a list file.
  bool read(std::string& name);
  // How many names there are: those of the list, 0 when read from the stream.
  std::size_t total() const;
};

// The names of a run: `inputs` expanded, then those of `list_file`, when
// either is given; else the lines of `in`. Throws InputError when the list
// cannot be read.
NameSource name_source(std::istream& in, const std::vector<std::string>& inputs,
                       const std::string& list_file);

}  // namespace cg
