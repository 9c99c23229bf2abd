// InputFile: a named input opened for reading only when it is a regular file
// (after symbolic links), read in blocks. Devices, directories, FIFOs and
// sockets are reported instead of read: /dev/zero or a pipe nobody writes to
// would otherwise make a run grow or wait without end.
#pragma once
#include <cstddef>
#include <string>

namespace cg {

// Size of the blocks the readers take from a file: large enough for few
// system calls per structure, small enough to stay in cache.
inline constexpr std::size_t input_block_bytes = std::size_t{1} << 17;

// How messages name the file: `cannot open PDB file "x": reason` or
// `x: cannot open parameter file (reason)`, as each reader always has.
enum class FileNaming { quoted, path_first };

class InputFile {
 public:
  // Opens `path`; `kind` names the file in messages ("PDB file"), and
  // `shown_as` (when not empty) stands for the path there. Throws InputError
  // naming it when the file cannot be opened or is not a regular file.
  InputFile(const std::string& path, const char* kind, FileNaming naming = FileNaming::quoted,
            const std::string& shown_as = {});
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to `size` bytes into `buffer`; 0 at the end of the file.
  // Throws InputError on a read error.
  std::size_t read(char* buffer, std::size_t size) const;

  // The size the file had when it was opened.
  std::size_t size() const { return size_; }

 private:
  // "cannot <action> <kind>" with the path and the reason, in the naming style.
  std::string message(const char* action, const std::string& reason) const;
  // Closes the descriptor (the constructor is failing) and throws the message.
  [[noreturn]] void fail_open(const char* action, const std::string& reason);

  std::string path_;
  std::string shown_as_;
  const char* kind_;
  FileNaming naming_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace cg
