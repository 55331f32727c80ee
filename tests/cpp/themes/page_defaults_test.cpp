// The pages keep their own copy of the theme record's defaults (the console builds layers
// from it, the renderer fills in fields a stored theme leaves out). This loads that
// module in Node and compares it with the C++ record field by field, so the two cannot
// drift apart unnoticed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "themes/theme.h"

namespace {

namespace fs = std::filesystem;

// The page module's exports as JSON, read by Node.
json page_defaults() {
  const fs::path module = fs::path(CANDLEWICK_SOURCE_DIR) / "ui" / "js" / "stage" / "theme-defaults.js";
  const std::string script =
      "import('file://" + module.string() +
      "').then((m) => process.stdout.write(JSON.stringify({layer: m.LAYER_DEFAULTS, "
      "background: m.BACKGROUND_DEFAULTS, theme: m.FALLBACK_THEME})))";
  const std::string command = "node --input-type=module -e \"" + script + "\"";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return nullptr;
  std::string out;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0;) out.append(buf.data(), n);
  return json::parse(out, nullptr, false);
}

// Every key on either side, with its path, so a failure names the field that drifted.
void expect_same(const json& page, const json& record, const std::string& path) {
  if (record.is_object() && page.is_object()) {
    for (const auto& [key, value] : record.items()) {
      if (!page.contains(key)) {
        ADD_FAILURE() << path << "." << key << " is missing from the page's defaults";
        continue;
      }
      expect_same(page[key], value, path + "." + key);
    }
    for (const auto& [key, value] : page.items())
      if (!record.contains(key)) ADD_FAILURE() << path << "." << key << " is not a field of the record";
  } else if (record.is_array() && page.is_array()) {
    ASSERT_EQ(page.size(), record.size()) << path;
    for (std::size_t i = 0; i < record.size(); ++i) expect_same(page[i], record[i], path + "[" + std::to_string(i) + "]");
  } else {
    EXPECT_EQ(page, record) << path;  // numbers compare by value: 10 == 10.0
  }
}

json record_json(const auto& record) {
  ordered_json j = record;
  return json::parse(j.dump());
}

TEST(PageThemeDefaults, MatchTheRecordFieldByField) {
  const json page = page_defaults();
  ASSERT_TRUE(page.is_object()) << "node could not load the page's theme defaults";
  expect_same(page["layer"], record_json(themes::Layer{}), "layer");
  expect_same(page["background"], record_json(themes::Background{}), "background");
  expect_same(page["theme"], record_json(themes::Theme{}), "theme");
}

// The comparison itself must notice a drift, or the test above proves nothing.
TEST(PageThemeDefaults, TheComparisonNoticesADrift) {
  themes::Layer changed;
  changed.fill = "#ffffff";
  const json page = page_defaults();
  ASSERT_TRUE(page.is_object());
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    expect_same(page["layer"], record_json(changed), "layer");
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("layer.fill"), std::string::npos);
}

}  // namespace
