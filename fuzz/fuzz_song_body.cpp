// Song bodies come from the editor, from imported files and from the bridge: the parser,
// slide splitting and compose_body must take any bytes (never crash, hang or grow beyond
// the input) and keep their own promises about lines and slides.
#include <cstddef>
#include <cstdint>

#include "lyrics_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::check_song_body(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
