// The bridge-arguments fuzz target's checks over its seeds and kept inputs (see
// fuzz_regressions.h): every command's decoder given records, wrong types, numbers out of
// range and a value that is not an object. A broken property aborts the test program.
#include <gtest/gtest.h>

#include "../../../fuzz/bridge_checks.h"
#include "../fuzz_regressions.h"

namespace {

TEST(BridgeArgsFuzzInputs, KeepEveryProperty) {
  const auto all = fuzz_regressions::all_inputs("app", "bridge_args");
  ASSERT_GE(all.size(), 4u);
  for (const auto& [name, bytes] : all) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(fuzz_checks::check_bridge_args(bytes));
  }
}

}  // namespace
