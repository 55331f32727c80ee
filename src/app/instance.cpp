#include "app/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "util/files.h"

namespace app {
namespace fs = std::filesystem;

namespace {

// How long a second start waits for the running program to answer its ring. The running
// program answers from its main loop, which may still be loading its first page.
constexpr auto kRingWait = std::chrono::seconds(10);

// The folder as the running program named it, whichever way this start names it.
fs::path canonical_folder(const fs::path& data) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(data, ec), ec);
  return ec ? data : p;
}

sockaddr_un doorbell_address(const fs::path& data, socklen_t& length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = doorbell_name(data);
  // Abstract: the first byte stays NUL and the name follows, not NUL-terminated.
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return addr;
}

}  // namespace

std::optional<InstanceLock> InstanceLock::acquire(const fs::path& data) {
  std::error_code ec;
  fs::create_directories(data, ec);
  const fs::path path = data / "candlewick.lock";
  // Close-on-exec: a program the system opener starts must not go on holding the folder.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    throw std::runtime_error("Could not open the lock file " + path.string() + ": " + files::os_message(errno) + ".");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::nullopt;
    throw std::runtime_error("Could not lock the data folder " + data.string() + ": " + files::os_message(err) + ".");
  }
  return InstanceLock(fd);
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing the last descriptor drops the lock
}

std::string folder_in_use_message(const fs::path& data) {
  return "Another Candlewick is already using the data folder " + data.string() +
         ". Close it first, or start this one with --data-dir naming another folder.";
}

std::string doorbell_name(const fs::path& data) {
  // FNV-1a of the folder's canonical path: short enough for any path, and two folders
  // sharing a name would need a 64-bit collision.
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : canonical_folder(data).string()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char* digits = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) hex[static_cast<std::size_t>(i)] = digits[h & 15];
  return "candlewick-" + std::to_string(::getuid()) + "-" + hex;
}

int open_doorbell(const fs::path& data) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t length = 0;
  const sockaddr_un addr = doorbell_address(data, length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool answer_doorbell(int listen_fd, const std::function<void()>& present) {
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  // An abstract socket is open to every user of the machine; only ours may ring.
  const bool ours = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
  if (ours) {
    present();
    const char answer[] = "ok\n";
    (void)!::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::close(fd);
  return ours;
}

bool ring_doorbell(const fs::path& data) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t length = 0;
  const sockaddr_un addr = doorbell_address(data, length);
  bool answered = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
    const auto until = std::chrono::steady_clock::now() + kRingWait;
    char buf[8];
    std::size_t got = 0;
    while (!answered) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      answered = got >= 3 && std::memcmp(buf, "ok\n", 3) == 0;
      if (got >= sizeof buf) break;
    }
  }
  ::close(fd);
  return answered;
}

}  // namespace app
