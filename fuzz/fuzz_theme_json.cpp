// Stored themes and the `theme` argument of the commands are JSON from outside the
// backend. Decoding must refuse wrong types with json::type_error, validation must answer
// with a message, and normalising must be idempotent: what we store reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/errors.h"
#include "themes/theme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json j = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return 0;
  themes::Theme theme;
  try {
    theme = themes::decode_theme(j);
  } catch (const json::type_error&) {
    return 0;
  }
  try {
    themes::validate(theme);
  } catch (const app::CommandError&) {
    return 0;
  }
  const std::string stored = ordered_json(theme).dump();
  themes::Theme reread = themes::decode_theme(json::parse(stored));
  themes::validate(reread);
  if (ordered_json(reread).dump() != stored) std::abort();
  return 0;
}
