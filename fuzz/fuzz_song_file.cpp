// Song files come from anywhere: every reader must refuse a malformed file with one of its
// messages (never crash, hang or read out of bounds) and make a usable song of the rest.
#include <cstddef>
#include <cstdint>

#include "song_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::check_song_file(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
