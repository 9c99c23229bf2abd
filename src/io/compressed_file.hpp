// read_file_bytes: the bytes of a structure file, gunzipped when the file is
// gzip-compressed, so that every reader works on plain text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cg {

// True when `bytes` starts with the gzip magic number (1f 8b).
bool is_gzip(std::string_view bytes);

// The whole file; a gzip file (told by its first two bytes, whatever its
// name) is decompressed, all of its members in turn. A file larger than
// `max_bytes`, or compressed otherwise (bzip2, xz, zstd, zip, compress: told
// by its first bytes), is not read (`refused` names it and says why); a gzip file
// that expands past it is an error. Throws InputError naming the file (as
// `what` "path") when it cannot be opened, is not a regular file (a
// directory, a device, a FIFO), or cannot be read or decompressed.
struct FileBytes {
  std::string bytes;
  std::string refused;
};
FileBytes read_file_bytes(const std::string& path, std::string_view what, std::uint64_t max_bytes);

// Most bytes a gzip file may decompress to: the largest structure files
// (mmCIF of the biggest archive entries) are a few hundred megabytes, while
// a small crafted file can expand a thousandfold and more.
inline constexpr std::size_t max_decompressed_bytes = std::size_t{1} << 30;

// The decompressed content of gzip data held in memory; `named` (e.g. the
// file's kind and path) names it in messages. Throws InputError when the
// data is corrupt or cut short, or decompresses to more than `limit` bytes.
std::string gunzip(std::string_view compressed, const std::string& named,
                   std::size_t limit = max_decompressed_bytes);

}  // namespace cg
