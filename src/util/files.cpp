/*
 * Writes replace a file by filling a sibling temporary file, syncing it and renaming it over the
 * target. Reads come in two forms: a plain one through a stream, and a guarded one that opens a
 * descriptor, checks what it refers to and then reads within a byte limit. Both sides turn errno
 * values into exception text through the same message helper.
 */
#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace files {

std::string os_message(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

std::string os_message(const std::error_code& ec) {
  // Only these two categories carry errno values here; another category's number would get an
  // unrelated strerror text, so it keeps its own message.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) return os_message(ec.value());
  return ec.message();
}

void write_atomic(const fs::path& path, std::string_view content) {
  const fs::path tmp = path.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw IoError(os_message(errno));
  std::size_t done = 0;
  // write may accept only part of the buffer, so each pass resumes at the first unwritten byte;
  // EINTR repeats the same piece.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close and unlink can overwrite errno.
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw IoError(os_message(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw IoError(os_message(err));
  }
  // Must follow the fsync, so the new name never points at content not yet flushed. Until this
  // succeeds, a previous file at path is untouched.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw IoError(os_message(err));
  }
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(os_message(errno ? errno : ENOENT));
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

std::string read_regular_file(const fs::path& path, std::uint64_t max_bytes, Links links) {
  using Why = NotReadable::Why;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
  // O_NOCTTY: a terminal put there must not become ours.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (links == Links::refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) throw NotReadable(Why::missing, os_message(err));
    // With O_NOFOLLOW, ELOOP is how a link at path shows up. When links are followed it means a
    // chain that cannot be resolved, which falls through to failed.
    if (err == ELOOP && links == Links::refuse) throw NotReadable(Why::link, "it is a symbolic link");
    if (err == ENXIO || err == ENODEV || err == EOPNOTSUPP) throw NotReadable(Why::not_a_file, os_message(err));
    throw NotReadable(Why::failed, os_message(err));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) throw NotReadable(Why::failed, os_message(errno));
  if (S_ISDIR(st.st_mode)) throw NotReadable(Why::directory, "it is a folder");
  if (!S_ISREG(st.st_mode)) throw NotReadable(Why::not_a_file, "it is not a regular file");
  const auto too_large = [] { return NotReadable(Why::too_large, "it is larger than allowed"); };
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) throw too_large();
  // A regular file: reads never wait, so the descriptor can go back to plain reads.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) throw NotReadable(Why::failed, os_message(errno));

  // Read up to one byte past the limit, in case the file grew since it was measured.
  std::string out(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    // The spare byte lets an unchanged file reach end of file without growing the buffer. With a
    // measured size of 100 and a limit of 150, the buffer starts at 101; if filled it grows to
    // 151, not 202, and filling that throws.
    if (used == out.size()) {
      if (used > max_bytes) throw too_large();
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes + 1, std::uint64_t{used} * 2)));
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw NotReadable(Why::failed, os_message(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > max_bytes) throw too_large();
  out.resize(used);
  return out;
}

}  // namespace files
