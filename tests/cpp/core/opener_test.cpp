// The system opener: which targets are refused, and that an accepted target reaches the
// opener as exactly one argument with nothing on its standard input. A stand-in
// xdg-open early on PATH records what it was given.
#include "core/opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/errors.h"

namespace {

namespace fs = std::filesystem;

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cw-opener-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    const fs::path script = m_dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")\"\n"
                             "printf '%s\\n' \"$#\" \"$1\" > \"$out/args.tmp\"\n"
                             "cat > \"$out/stdin.tmp\"\n"
                             "mv \"$out/args.tmp\" \"$out/args\"\n"
                             "mv \"$out/stdin.tmp\" \"$out/stdin\"\n";
    fs::permissions(script, fs::perms::owner_all);
    m_old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (m_dir.string() + ":" + m_old_path).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", m_old_path.c_str(), 1);
    fs::remove_all(m_dir);
  }

  // Waits until the stand-in has finished writing (it renames its files last).
  std::string wait_for(const std::string& name) {
    const fs::path file = m_dir / name;
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path m_dir;
  std::string m_old_path;
};

TEST_F(OpenerTest, HandsTheTargetOverAsOneArgument) {
  const char* targets[] = {
      "https://candlewick.app/download?a=1&b=2",
      "/home/user/My Songs; rm -rf ~",  // spaces and shell syntax stay one argument
      "/tmp/$(touch pwned)",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    fs::remove(m_dir / "args");
    fs::remove(m_dir / "stdin");
    core::open_with_system(target);
    EXPECT_EQ(wait_for("args"), std::string("1\n") + target + "\n");
    EXPECT_EQ(wait_for("stdin"), "");  // /dev/null, not the test's own input
  }
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(OpenerTest, RefusesTargetsTheOpenerWouldMisread) {
  const struct {
    const char* target;
    const char* message;
  } cases[] = {
      {"", "Nothing to open."},
      {"-h", "Cannot open \"-h\"."},
      {"--help", "Cannot open \"--help\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    try {
      core::open_with_system(c.target);
      ADD_FAILURE() << "accepted";
    } catch (const core::ShellError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_FALSE(fs::exists(m_dir / "args.tmp"));
  EXPECT_FALSE(fs::exists(m_dir / "args"));
}

TEST(Opener, AMissingOpenerIsAShellError) {
  const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent-cw-path", 1);
  EXPECT_THROW(core::open_with_system("/tmp"), core::ShellError);
  ::setenv("PATH", old.c_str(), 1);
}

}  // namespace
