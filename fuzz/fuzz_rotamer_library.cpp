// Fuzz target: the rotamer library reader and selection on text in memory;
// the records kept must survive the binary record layout unchanged.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors.hpp"
#include "fuzz_support.hpp"
#include "rotamer/rotamer_library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<cg::RotamerRecord> kept;
  try {
    kept = cg::select_rotamers(cg::fuzz::as_text(data, size), "fuzz.lib", cg::fuzz::null_stream());
  } catch (const cg::InputError&) {
    return 0;
  }
  std::string bytes;
  for (const cg::RotamerRecord& rec : kept) {
    const auto encoded = cg::encode_rotamer_record(rec);
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  std::vector<cg::RotamerRecord> decoded;
  if (!cg::decode_rotamer_records(bytes, decoded) || decoded.size() != kept.size()) std::abort();
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (std::memcmp(&decoded[i].chi, &kept[i].chi, sizeof kept[i].chi) != 0) std::abort();
  return 0;
}
