// USFM Bibles come from anywhere: the reader must refuse a malformed file or archive with
// one of its messages (never crash, hang or read out of bounds) and make clean verses of
// the rest.
#include <cstddef>
#include <cstdint>

#include "usfm_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::check_usfm_file(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
