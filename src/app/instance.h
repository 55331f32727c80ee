#pragma once
// One program per data folder. Two programs on the same databases would each tidy what they
// take for the other's unfinished imports at start-up and write over each other's settings,
// so whichever starts first holds a lock on <data folder>/candlewick.lock for its lifetime.
// The lock is flock(2): the kernel drops it when the holder ends however it ends, so a killed
// program never keeps the next one out.
//
// The desktop program also answers a doorbell: a second desktop start on the same folder
// rings it and the first brings its console to the front. The doorbell is an abstract Unix
// socket (nothing on disk to go stale, gone with the process) named after the user and the
// folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace app {

class InstanceLock {
 public:
  // Takes the lock, creating the folder and the lock file when missing. nullopt when another
  // process holds it; throws std::runtime_error when the file cannot be opened at all.
  static std::optional<InstanceLock> acquire(const std::filesystem::path& data);

  InstanceLock(InstanceLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

// What a start says when the folder is taken.
std::string folder_in_use_message(const std::filesystem::path& data);

// The doorbell's socket name for this user and folder (without the leading NUL).
std::string doorbell_name(const std::filesystem::path& data);
// Listens on the doorbell; the listening descriptor (non-blocking, close-on-exec), or -1 when
// it cannot (the program then runs without one).
int open_doorbell(const std::filesystem::path& data);
// The running desktop program's side: accepts one ring on the listening descriptor, if any
// is waiting, and answers it once present() has run. Rings from other users are refused.
// Returns whether a ring was answered.
bool answer_doorbell(int listen_fd, const std::function<void()>& present);
// The second start's side: rings and waits (bounded) for the running program's answer. True
// when it answered, so its console is in front.
bool ring_doorbell(const std::filesystem::path& data);

}  // namespace app
