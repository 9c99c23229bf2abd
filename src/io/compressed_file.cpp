#include "io/compressed_file.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/errors.hpp"
#include "core/input_file.hpp"

namespace cg {
namespace {

// zlib's inflateInit2 window argument: 15 bits of window, plus 16 to accept
// only the gzip wrapper (and check its CRC and length).
constexpr int gzip_window_bits = 15 + 16;
// Output grows in steps of at least this much.
constexpr std::size_t min_output_step = 1 << 16;

struct Inflater {
  z_stream z{};
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&z);
  }
};

// The compression a file's first bytes show when it is one the reader does
// not decompress; empty otherwise. Such a file read as text holds no record,
// which would say nothing of why.
std::string_view other_compression(std::string_view bytes) {
  const auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (starts("BZh") && bytes.size() > 3 && bytes[3] >= '1' && bytes[3] <= '9') return "bzip2";
  if (starts(std::string_view("\xfd" "7zXZ\0", 6))) return "xz";
  if (starts("\x28\xb5\x2f\xfd")) return "zstd";
  if (starts("PK\x03\x04")) return "zip";
  if (starts("\x1f\x9d")) return "compress (.Z)";
  return {};
}

}  // namespace

bool is_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

std::string gunzip(std::string_view compressed, const std::string& named, std::size_t limit) {
  std::string out;
  // Structure files compress about fourfold; start there and grow.
  out.resize(std::max(min_output_step, 4 * compressed.size()));
  std::size_t used = 0;
  std::size_t offset = 0;
  // A file may hold several gzip members one after another; each is
  // inflated in turn and their contents are joined.
  while (offset < compressed.size()) {
    Inflater inf;
    if (inflateInit2(&inf.z, gzip_window_bits) != Z_OK)
      throw InputError("cannot decompress " + named + ": zlib could not start");
    inf.open = true;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      const std::size_t in_left = compressed.size() - offset;
      inf.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + offset));
      inf.z.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
      // Doubling, but never much past the limit: the check below then
      // stops the data before its memory is taken.
      if (out.size() - used < min_output_step)
        out.resize(std::min(2 * out.size(), limit + min_output_step));
      const std::size_t out_left = std::min<std::size_t>(out.size() - used, UINT_MAX);
      inf.z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      inf.z.avail_out = static_cast<uInt>(out_left);
      rc = inflate(&inf.z, Z_NO_FLUSH);
      offset += static_cast<std::size_t>(inf.z.next_in - reinterpret_cast<const Bytef*>(
                                                            compressed.data() + offset));
      used += out_left - inf.z.avail_out;
      if (used > limit)
        throw InputError("cannot decompress " + named + ": it expands to more than " +
                         std::to_string(limit) + " bytes");
      if (rc == Z_STREAM_END) break;
      if (rc == Z_BUF_ERROR && offset == compressed.size())
        throw InputError("cannot decompress " + named + ": the gzip data ends early");
      if (rc != Z_OK && rc != Z_BUF_ERROR)
        throw InputError("cannot decompress " + named + ": " +
                         (inf.z.msg ? std::string(inf.z.msg) : std::string("corrupt gzip data")));
    }
    // Padding after the last member (some tools add zeros) ends the data.
    if (offset < compressed.size() && !is_gzip(compressed.substr(offset))) break;
  }
  out.resize(used);
  return out;
}

FileBytes read_file_bytes(const std::string& path, std::string_view what, std::uint64_t max_bytes) {
  FileBytes result;
  const InputFile file(path, std::string(what).c_str());
  if (file.size() > max_bytes) {
    result.refused = path + ": larger than " + std::to_string(max_bytes) + " bytes";
    return result;
  }
  std::string& bytes = result.bytes;
  bytes.resize(file.size());
  std::size_t used = 0;
  // The size may change while the file is read: read to its real end, but
  // never past the limit. The buffer grows only once the file turns out
  // longer than it was: the end is found with a small probe, so a file read
  // whole at its size costs no block of extra buffer.
  for (;;) {
    std::size_t got = 0;
    if (used < bytes.size()) {
      got = file.read(bytes.data() + used, bytes.size() - used);
    } else {
      char probe[4096];
      got = file.read(probe, sizeof probe);
      if (got > 0) {
        bytes.resize(used + std::max(got, input_block_bytes));
        std::copy(probe, probe + got, bytes.begin() + static_cast<std::ptrdiff_t>(used));
      }
    }
    if (got == 0) break;
    used += got;
    if (used > max_bytes) {
      result.bytes.clear();
      result.refused = path + ": larger than " + std::to_string(max_bytes) + " bytes";
      return result;
    }
  }
  bytes.resize(used);
  if (const std::string_view kind = other_compression(bytes); !kind.empty()) {
    result.bytes.clear();
    result.refused = path + ": compressed with " + std::string(kind) + " (only gzip is decompressed)";
    return result;
  }
  if (is_gzip(bytes))
    bytes = gunzip(bytes, std::string(what) + " \"" + path + "\"",
                   std::min<std::uint64_t>(max_bytes, max_decompressed_bytes));
  return result;
}

}  // namespace cg
