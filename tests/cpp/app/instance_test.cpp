// One program per data folder: the lock (released by the kernel however its holder ends),
// the refusal of a second program before it touches the folder, and the doorbell a second
// desktop start rings to have the running console shown.
#include "app/instance.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>

#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_file;
namespace fs = std::filesystem;

TEST(InstanceLock, OneHolderAtATime) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  {
    auto first = app::InstanceLock::acquire(data);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(app::InstanceLock::acquire(data).has_value());
    EXPECT_TRUE(app::InstanceLock::acquire(tmp / "other").has_value());  // another folder is free
    auto moved = std::move(*first);
    EXPECT_FALSE(app::InstanceLock::acquire(data).has_value());
  }
  EXPECT_TRUE(app::InstanceLock::acquire(data).has_value());
}

TEST(InstanceLock, AKilledHolderLeavesTheFolderFree) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = app::InstanceLock::acquire(data);
    const char c = held ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(app::InstanceLock::acquire(data).has_value());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(app::InstanceLock::acquire(data).has_value());
}

struct Output {
  int status;
  std::string out;
};
Output run_program(const std::string& args) {
  // No display: a desktop start must be refused before it would look for one.
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(CANDLEWICK_EXE) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  return Output{WEXITSTATUS(::pclose(p)), out};
}

TEST(InstanceLock, ASecondProgramIsRefusedBeforeItTouchesTheFolder) {
  TempDir tmp;
  testing_support::make_resource_dir(tmp / "resource");
  const fs::path data = tmp / "data";
  // A running program's import under way: start-up tidying would remove it.
  const fs::path importing = data / "media" / ".import-1234";
  write_file(importing, "half a video");
  auto held = app::InstanceLock::acquire(data);
  ASSERT_TRUE(held.has_value());
  const std::string base = "--data-dir " + data.string() + " --resource-dir " + (tmp / "resource").string();
  for (const std::string& args : {base + " call get_app_version", base + " --serve", base}) {
    SCOPED_TRACE(args);
    const Output r = run_program(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out, "Another Candlewick is already using the data folder " + data.string() +
                         ". Close it first, or start this one with --data-dir naming another folder.\n");
  }
  EXPECT_TRUE(fs::exists(importing));
  EXPECT_FALSE(fs::exists(data / "songs.db"));
  EXPECT_FALSE(fs::exists(data / "logs"));
  held.reset();
  const Output r = run_program(base + " call get_app_version");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists(importing));  // the folder's own program tidies it
}

TEST(Doorbell, ASecondStartRingsAndTheRunningOneAnswers) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  fs::create_directories(data);
  // The same folder however it is spelled; another folder has another bell.
  EXPECT_EQ(app::doorbell_name(data), app::doorbell_name(data / "." / ".." / "data"));
  EXPECT_NE(app::doorbell_name(data), app::doorbell_name(tmp / "other"));
  EXPECT_FALSE(app::ring_doorbell(data));  // nobody listens yet

  const int bell = app::open_doorbell(data);
  ASSERT_GE(bell, 0);
  EXPECT_EQ(app::open_doorbell(data), -1);  // one listener per folder
  EXPECT_FALSE(app::ring_doorbell(tmp / "other"));
  int presented = 0;
  EXPECT_FALSE(app::answer_doorbell(bell, [&] { ++presented; }));  // no ring waiting

  auto ring = std::async(std::launch::async, [&] { return app::ring_doorbell(data); });
  pollfd p{bell, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  EXPECT_TRUE(app::answer_doorbell(bell, [&] { ++presented; }));
  EXPECT_TRUE(ring.get());
  EXPECT_EQ(presented, 1);
  ::close(bell);
  EXPECT_FALSE(app::ring_doorbell(data));
}

}  // namespace
