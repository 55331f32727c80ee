#pragma once
// The shared test data folder (real Bibles and cross references, read in place, never
// copied): the one place C++ tests and benchmarks find it. CANDLEWICK_SHARED_DATA in the
// environment wins; otherwise the folder the build was configured with (by default
// ../shared/data beside the source tree).
//
// A test that needs the folder starts with CW_REQUIRE_SHARED_DATA(...): on a developer's
// machine without the data it is skipped with a message naming the folder, but under
// CI=true the same message fails it, so a CI machine that lost the data cannot pass by
// quietly running nothing.
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace test_data {

inline std::filesystem::path folder() {
  const char* env = std::getenv("CANDLEWICK_SHARED_DATA");
  return std::filesystem::absolute(env && *env ? env : CANDLEWICK_SHARED_DATA);
}

inline std::filesystem::path path(std::initializer_list<std::string_view> parts) {
  std::filesystem::path p = folder();
  for (auto part : parts) p /= part;
  return p;
}

// Why the data cannot be used (the folder, or the file of it the caller needs, is not
// there), or nothing when it can.
inline std::optional<std::string> missing(std::initializer_list<std::string_view> parts = {}) {
  const std::filesystem::path dir = folder();
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec))
    return "the shared test data folder " + dir.string() +
           " is missing (set CANDLEWICK_SHARED_DATA to where it is)";
  const std::filesystem::path need = path(parts);
  if (!std::filesystem::exists(need, ec))
    return "the shared test data folder " + dir.string() + " has no " +
           std::filesystem::relative(need, dir, ec).string();
  return std::nullopt;
}

inline bool on_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

}  // namespace test_data

// Skips the test (fails it under CI=true) when the shared data, or the part of it named by
// the arguments, is not there. Use in a test body or SetUp().
#define CW_REQUIRE_SHARED_DATA(...)                                         \
  do {                                                                      \
    if (const auto cw_why_ = ::test_data::missing({__VA_ARGS__})) {       \
      if (::test_data::on_ci()) FAIL() << *cw_why_;                       \
      GTEST_SKIP() << *cw_why_;                                             \
    }                                                                       \
  } while (0)
