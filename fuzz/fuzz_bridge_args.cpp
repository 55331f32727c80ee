// Pages send every command's arguments as JSON over the bridge: each command's decoder must
// take any JSON value and either accept it or refuse it with the bridge's own message.
#include <cstddef>
#include <cstdint>

#include "bridge_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::check_bridge_args(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
