#pragma once
// The error kinds a command can end with. Each becomes the one answer string; they
// differ only in whether the text is also written to the log first.
#include <exception>
#include <stdexcept>
#include <string>

#include "util/files.h"
#include "util/sqlite.h"

namespace core {

// A validation failure: shown to the operator verbatim and never logged.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A window, path or event failure of the shell: always logged before it is answered.
class ShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using files::IoError;       // file-system failure: always logged
using sql::SqliteError;     // database failure: logged by the commands that ask for it

inline constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

// A lock left behind by a command that crashed while holding it.
class PoisonedLock : public std::runtime_error {
 public:
  PoisonedLock() : std::runtime_error(kPoisoned) {}
};

// True for the failures a command may end with in the normal course of things; anything
// else means the command crashed, and the locks it held are poisoned.
bool is_ordinary(const std::exception_ptr& e) noexcept;

}  // namespace core
