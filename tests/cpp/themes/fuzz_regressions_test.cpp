// Runs the theme fuzz targets' checks over their seed corpus and over every input the
// fuzzer ever found a fault with (tests/fixtures/themes/regressions/<target>/), so a fixed
// fault stays fixed in the ordinary test run.
#include <gtest/gtest.h>

#include "../../../fuzz/theme_checks.h"
#include "../fuzz_regressions.h"

namespace {

const struct {
  const char* name;
  fuzz_regressions::Check check;
} kTargets[] = {{"theme_file", fuzz_checks::check_theme_file}, {"theme_json", fuzz_checks::check_theme_json}};

TEST(FuzzRegressions, SeedsAreAcceptedAndRoundTrip) {
  for (const auto& t : kTargets) {
    SCOPED_TRACE(t.name);
    fuzz_regressions::expect_seeds_accepted(t.name, t.check, 1);
  }
}

// Each kept input once crashed or broke a property. Its outcome now has to be an answer:
// accepted, or refused with the reader's own error (the checks return which, and abort on
// a broken property); any other exception escaping is the fault coming back, and an empty
// or missing folder fails (both checked by the runner).
TEST(FuzzRegressions, KeptInputsAreHandled) {
  for (const auto& t : kTargets) {
    SCOPED_TRACE(t.name);
    fuzz_regressions::kept_input_outcomes("themes", t.name, t.check);
  }
}

}  // namespace
