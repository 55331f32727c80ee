#include "core/opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "core/environment.h"
#include "core/errors.h"
#include "util/files.h"

namespace core {

void open_with_system(const std::string& target) {
  if (target.empty()) throw ShellError("Nothing to open.");
  if (target.front() == '-') throw ShellError("Cannot open \"" + target + "\".");
  std::string program = "xdg-open";
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener must never wait on, or read from, whatever our standard input is.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The user's environment, not the settings this program gave its own libraries.
  std::vector<std::string> variables = environment_for_others();
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw ShellError("Could not start xdg-open: " + files::os_message(rc));
  // Reap the opener when it ends so no zombie is left behind; it usually exits at once.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace core
