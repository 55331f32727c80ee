#pragma once
// The program's one log file: "<data folder>/logs/candlewick.log", rotated at 1 MiB to
// "candlewick.log.old". Writing never fails towards its caller.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace applog {

inline constexpr std::string_view kInfo = "INFO";
inline constexpr std::string_view kError = "ERROR";
inline constexpr std::string_view kUiError = "UI-ERROR";
inline constexpr std::string_view kPanic = "PANIC";

inline constexpr std::uintmax_t kRotateAbove = 1048576;
inline constexpr std::size_t kReadTail = 65536;

// Fixed once at start-up; before that nothing is logged.
void set_folder(const std::filesystem::path& folder);
std::optional<std::filesystem::path> folder();
// Test hook: forget the folder again.
void reset_for_tests();

void write(std::string_view level, std::string_view text) noexcept;
// "2026-03-01 09:05:07Z"
std::string timestamp_now();

// Writes a PANIC entry with the place, the message and a backtrace of this thread.
void write_panic(std::string_view place, std::string_view message) noexcept;
// Crash hook for uncaught exceptions and fatal signals; runs the previous handlers after.
void install_crash_hook();

// Commands.
void log_frontend_error(const std::string& message, const std::optional<std::string>& source);
std::string read_log();
void open_log_folder();

}  // namespace applog
