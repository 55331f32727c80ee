// Stored themes and the `theme` argument of the commands are JSON from outside the
// backend: decoding and validation must refuse bad input cleanly.
#include <cstddef>
#include <cstdint>

#include "theme_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::check_theme_json(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
