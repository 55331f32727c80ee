// References are typed by the operator ("jn 3:16", "Ps. 23") and pasted from anywhere:
// the parser must take any text and only ever answer a book and chapter the Bible has.
#include <cstddef>
#include <cstdint>

#include "reference_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::check_reference(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
