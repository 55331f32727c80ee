// The system opener: which targets are refused, that an accepted target reaches the
// opener as exactly one argument with nothing on its standard input, and that the opener
// gets the user's environment without the settings the program made for its own
// libraries. A stand-in xdg-open early on PATH records what it was given.
#include "core/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../temp_dir.h"
#include "core/environment.h"
#include "core/errors.h"

namespace {

namespace fs = std::filesystem;

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path script = m_dir / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")\"\n"
                             "printf '%s\\n' \"${CW_OPENER_USERS-unset}\" \"${CW_OPENER_OURS-unset}\" > \"$out/env\"\n"
                             "printf '%s\\n' \"$#\" \"$1\" > \"$out/args\"\n"
                             "cat > \"$out/stdin\"\n";
    fs::permissions(script, fs::perms::owner_all);
    m_old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (m_dir.string() + ":" + m_old_path).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", m_old_path.c_str(), 1); }

  // The opener does not wait for its process, so the stand-in writes into named pipes:
  // reading one blocks until the stand-in has opened it, and ends when it has written.
  void make_pipes() {
    for (const char* name : {"args", "stdin"}) {
      fs::remove(m_dir / name);
      ASSERT_EQ(::mkfifo((m_dir / name).c_str(), 0600), 0);
    }
  }
  std::string read(const std::string& name) {
    std::ifstream in(m_dir / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  cw_test::TempDir m_tmp{"cw-opener"};
  fs::path m_dir = m_tmp.path();
  std::string m_old_path;
};

TEST_F(OpenerTest, HandsTheTargetOverAsOneArgument) {
  const std::string targets[] = {
      "https://candlewick.app/download?a=1&b=2",
      (m_dir / "My Songs; rm -rf ~").string(),  // spaces and shell syntax stay one argument
      (m_dir / "$(touch pwned)").string(),
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    make_pipes();
    core::open_with_system(target);
    EXPECT_EQ(read("args"), "1\n" + target + "\n");
    EXPECT_EQ(read("stdin"), "");  // /dev/null, not the test's own input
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
  EXPECT_FALSE(fs::exists(m_dir / "args"));
}

TEST_F(OpenerTest, GetsTheUsersEnvironmentWithoutTheProgramsOwnSettings) {
  ::setenv("CW_OPENER_USERS", "theirs", 1);
  core::set_own_variable("CW_OPENER_USERS", "ours");  // the user's own setting stays
  core::set_own_variable("CW_OPENER_OURS", "1");
  EXPECT_STREQ(std::getenv("CW_OPENER_USERS"), "theirs");
  EXPECT_STREQ(std::getenv("CW_OPENER_OURS"), "1");  // this process and the web engine's have it
  make_pipes();
  core::open_with_system("https://candlewick.app/");
  EXPECT_EQ(read("args"), "1\nhttps://candlewick.app/\n");  // the stand-in has written env by now
  EXPECT_EQ(read("stdin"), "");
  EXPECT_EQ(read("env"), "theirs\nunset\n");
  ::unsetenv("CW_OPENER_USERS");
}

TEST(Opener, AMissingOpenerIsAShellError) {
  const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent-cw-path", 1);
  EXPECT_THROW(core::open_with_system("/tmp"), core::ShellError);
  ::setenv("PATH", old.c_str(), 1);
}

}  // namespace
