// The reference fuzz target's checks over its seeds and kept inputs (see fuzz_regressions.h):
// abbreviations, numbered books, Malayalam names, numbers too long for 64 bits. A broken
// property aborts the test program.
#include <gtest/gtest.h>

#include "../../../fuzz/reference_checks.h"
#include "../fuzz_regressions.h"

namespace {

TEST(ReferenceFuzzInputs, KeepEveryProperty) {
  const auto all = fuzz_regressions::all_inputs("bible", "reference");
  ASSERT_GE(all.size(), 5u);
  for (const auto& [name, bytes] : all) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(fuzz_checks::check_reference(bytes));
  }
}

}  // namespace
