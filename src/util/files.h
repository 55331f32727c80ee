#pragma once
// Small file helpers. Every write goes through a temporary file in the same folder that
// is renamed into place, so a reader never sees a half-written file.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace files {

namespace fs = std::filesystem;

// A file-system failure; its text is the operating system's message.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes content to path through "<path>.tmp-<pid>" and a rename. Throws IoError.
void write_atomic(const fs::path& path, std::string_view content);
// Reads a whole file. Throws IoError.
std::string read_all(const fs::path& path);

// Why read_regular_file did not read a file.
class NotReadable : public IoError {
 public:
  enum class Why { missing, link, directory, not_a_file, too_large, failed };
  NotReadable(Why why, const std::string& what) : IoError(what), m_why(why) {}
  Why why() const { return m_why; }

 private:
  Why m_why;
};
enum class Links { follow, refuse };
// The whole of a file from outside (one the user chose, or found in a folder they chose),
// at most max_bytes long. It is opened once, without blocking, and read only when the open
// descriptor is a regular file: whatever a check by path had seen, a FIFO or device put in
// its place can neither hang us nor feed us without end. With Links::refuse a symbolic link
// at path is refused, not followed. Throws NotReadable (for Why::failed, the OS message).
std::string read_regular_file(const fs::path& path, std::uint64_t max_bytes, Links links);
// The OS message for errno-style codes, e.g. "No such file or directory (os error 2)".
std::string os_message(int err);
std::string os_message(const std::error_code& ec);

}  // namespace files
