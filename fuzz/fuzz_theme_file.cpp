// Theme files come from anywhere: the reader must refuse every malformed file with one of
// its messages (never crash, hang or read out of bounds).
#include <cstddef>
#include <cstdint>

#include "theme_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::check_theme_file(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
