// Search boxes take anything typed or pasted: the query normaliser must bound it and
// always make an expression the full-text index accepts.
#include <cstddef>
#include <cstdint>

#include "fts_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_checks::check_search_query(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
