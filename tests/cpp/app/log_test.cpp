/*
 * Checks the program's log: the shape of an entry, when the file is set aside, what the reader
 * gives back and what a crash leaves behind. The fixture points the logger at a fresh temporary
 * folder before its tests and resets it after them, because the folder is state that the logger
 * keeps between calls. The tests mostly write through the logger and read the raw file, or write
 * the raw file and read through the logger, so that each direction is checked against plain bytes.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

struct LogTest : ::testing::Test {
  TempDir tmp;
  fs::path log = tmp / "candlewick.log";
  void SetUp() override { applog::set_folder(tmp.path()); }
  void TearDown() override { applog::reset_for_tests(); }
};

TEST_F(LogTest, EntryFormatTrimsTrailingSpaceAndKeepsInnerLines) {
  applog::write(applog::kError, "disk full  \n\n ");
  applog::write(applog::kPanic, "line one\nline two");
  const std::string text = read_file(log);
  // Anchored at both ends, so the file must hold these two entries and nothing else. The first
  // message loses its two spaces, both line breaks and the last space, and gets a single line
  // break back.
  const std::regex entry(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ ERROR disk full\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ PANIC line one\nline two\n$)");
  EXPECT_TRUE(std::regex_match(text, entry)) << text;
}

TEST_F(LogTest, RotatesOnlyAboveOneMebibyte) {
  // The limit is 1024 * 1024 = 1048576 bytes: a file of exactly that size is still appended to,
  // and one byte more moves it aside before the entry is written.
  for (const auto& [size, rotated] : std::vector<std::pair<std::size_t, bool>>{{1048576, false}, {1048577, true}}) {
    SCOPED_TRACE(size);
    fs::remove(log);
    fs::remove(tmp / "candlewick.log.old");
    write_file(log, std::string(size, 'a'));
    applog::write(applog::kInfo, "next");
    EXPECT_EQ(fs::exists(tmp / "candlewick.log.old"), rotated);
    if (rotated) {
      EXPECT_EQ(fs::file_size(tmp / "candlewick.log.old"), size);
      EXPECT_LT(fs::file_size(log), 100u);
    } else {
      EXPECT_GT(fs::file_size(log), size);
    }
  }
}

TEST_F(LogTest, ReadLogAnswersTheTailFromAWholeLine) {
  EXPECT_EQ(applog::read_log(), "") << "a missing file reads as empty";
  write_file(log, "0123456789");
  EXPECT_EQ(applog::read_log(), "0123456789");

  // Every line ends in a three-byte character, so a cut 65536 bytes from the end can fall inside a
  // line or even inside a character. Dropping everything up to the first line break removes the
  // damaged piece.
  std::string big;
  while (big.size() < 100000) big += "line " + std::to_string(big.size()) + " \xE0\xB4\x85\n";
  write_file(log, big);
  const std::string tail = big.substr(big.size() - 65536);
  EXPECT_EQ(applog::read_log(), tail.substr(tail.find('\n') + 1));

  write_file(log, std::string(70000, 'z'));  // no line break at all: nothing is dropped
  EXPECT_EQ(applog::read_log(), std::string(65536, 'z'));
}

TEST_F(LogTest, ReadLogReplacesInvalidUtf8) {
  write_file(log, "ok \xFF\xFE end\n");
  // Each invalid byte gets its own U+FFFD (EF BF BD), so two bad bytes give two marks.
  EXPECT_EQ(applog::read_log(), "ok \xEF\xBF\xBD\xEF\xBF\xBD end\n");
}

TEST_F(LogTest, FrontendErrorsAreCutAndCarryTheirSource) {
  applog::log_frontend_error(std::string(5000, 'm'), std::nullopt);
  applog::log_frontend_error("boom", std::string("main.js:12"));
  applog::log_frontend_error("x", std::string(300, 's'));
  const std::string text = read_file(log);
  // The message is cut to 4000 bytes and the source to 200. With a source, the source leads and
  // the message follows in parentheses.
  EXPECT_NE(text.find("UI-ERROR " + std::string(4000, 'm') + "\n"), std::string::npos);
  EXPECT_EQ(text.find(std::string(4001, 'm')), std::string::npos);
  EXPECT_NE(text.find("UI-ERROR main.js:12 (boom)\n"), std::string::npos);
  EXPECT_NE(text.find("UI-ERROR " + std::string(200, 's') + " (x)\n"), std::string::npos);
}

TEST_F(LogTest, ConcurrentWritersProduceWholeEntries) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) applog::write(applog::kError, "writer " + std::to_string(t) + " " + std::string(300, 'x'));
    });
  for (auto& th : threads) th.join();
  const std::string text = read_file(log);
  const std::regex entry(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ ERROR writer \d x{300})");
  std::size_t lines = 0, start = 0;
  // Text after the last line break is not matched here; the count of 8 * 200 = 1600 entries below
  // shows that none is lost or joined to another.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++lines)
    ASSERT_TRUE(std::regex_match(text.substr(start, nl - start), entry)) << "line " << lines;
  EXPECT_EQ(lines, 1600u);
}

TEST_F(LogTest, CrashHookWritesAPanicEntryAndThenRunsThePreviousHandling) {
  // "fast" forks, so the dying child writes into this test's log folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The throw happens on a thread because an exception leaving a std::thread ends in
  // std::terminate, while one thrown directly in the statement would be caught by the death test.
  EXPECT_DEATH(
      {
        applog::install_crash_hook();
        std::thread([] { throw std::runtime_error("kaboom"); }).join();
      },
      "kaboom");  // the previous handler still reports to standard error
  EXPECT_DEATH(
      {
        applog::install_crash_hook();
        std::raise(SIGSEGV);
      },
      "");
  const std::string text = read_file(log);
  EXPECT_NE(text.find("PANIC panicked at candlewick:0:0:\nkaboom\nstack backtrace:"), std::string::npos) << text;
  EXPECT_NE(text.find("PANIC panicked at candlewick:0:0:\nfatal signal 11"), std::string::npos) << text;
}

TEST(LogWithoutFolder, NothingIsWrittenAndTheCommandsSaySo) {
  applog::reset_for_tests();
  applog::write(applog::kError, "lost");  // must not throw
  EXPECT_EQ(applog::read_log(), "");
  try {
    applog::open_log_folder();
    // FAIL records the failure and returns from the test without throwing, so the handler below
    // does not see it.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "There is no log folder yet.");
  }
}

}  // namespace
