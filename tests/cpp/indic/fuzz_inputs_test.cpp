// The search-query fuzz target's checks over its seeds and kept inputs (see
// fuzz_regressions.h): query syntax typed as words, repeated words, Indian scripts, a NUL. A
// broken property aborts the test program.
#include <gtest/gtest.h>

#include "../../../fuzz/fts_checks.h"
#include "../fuzz_regressions.h"

namespace {

TEST(SearchQueryFuzzInputs, KeepEveryProperty) {
  const auto all = fuzz_regressions::all_inputs("indic", "fts_query");
  ASSERT_GE(all.size(), 3u);
  for (const auto& [name, bytes] : all) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(fuzz_checks::check_search_query(bytes));
  }
}

}  // namespace
