/*
 * Replaces and reads whole files, reporting failures as IoError with text from os_message. A write
 * fills a temporary file, flushes it, then renames it over the target. Until that rename the old
 * content stays in place.
 */
#include "util/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace files {

std::string os_message(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

std::string os_message(const std::error_code& ec) {
  // Both categories carry errno numbers here; another category's number would get an unrelated
  // strerror text.
  if (ec.category() == std::generic_category() || ec.category() == std::system_category()) return os_message(ec.value());
  return ec.message();
}

void write_atomic(const fs::path& path, std::string_view content) {
  const fs::path tmp = path.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw IoError(os_message(errno));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close and unlink may overwrite errno.
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw IoError(os_message(err));
    }
    // A write may be partial: if 4 of 10 bytes go out, the next starts at offset 4 with 6 left.
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw IoError(os_message(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    throw IoError(os_message(err));
  }
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream need not set errno, so zero falls back to ENOENT.
  if (!in) throw IoError(os_message(errno ? errno : ENOENT));
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

}  // namespace files
