// Fuzz target: the parameter loader, one table kind per input. The first byte
// picks the kind (the loader's step, the large short-range and triplet tables
// included); the rest is the file's text. For the packing cut-off steps,
// which read a distance file and an energy file in lock step, a NUL byte
// splits the text between the two (without one, both get the same text).
#include "core/errors.hpp"
#include "fuzz_support.hpp"
#include "params/loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static cg::EnergyTables tables;
  const int step = data[0] % cg::n_parameter_steps;
  const std::string_view text = cg::fuzz::as_text(data + 1, size - 1);
  const std::size_t split = text.find('\0');
  const std::string_view first = split == std::string_view::npos ? text : text.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? text : text.substr(split + 1);
  bool first_taken = false;
  const cg::ParameterSource source = [&](std::string_view name) {
    const std::string_view t = first_taken ? second : first;
    first_taken = true;
    return cg::ParameterFileText{std::string(name), std::string(t)};
  };
  try {
    cg::load_parameter_step(step, source, tables);
  } catch (const cg::InputError&) {
  }
  return 0;
}
