#pragma once
// Small file helpers. Every write goes through a temporary file in the same folder that
// is renamed into place, so a reader never sees a half-written file.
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
// The OS message for errno-style codes, e.g. "No such file or directory (os error 2)".
std::string os_message(int err);
std::string os_message(const std::error_code& ec);

}  // namespace files
