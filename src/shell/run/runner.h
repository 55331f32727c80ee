#pragma once
// The shell part of the command line, and the one call main makes to run a shell:
//   candlewick                      the desktop window (needs a display)
//   candlewick --serve [PORT]       the browser shell on http://127.0.0.1:PORT
//              [--displays WxH+X+Y,...]   the displays the browser shell pretends to have
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "shell/host/host.h"

namespace shell {

// Takes the shell's flags out of args. Throws std::invalid_argument with the message to
// print for a bad flag or a flag that is not known.
ShellOptions parse_shell_args(std::vector<std::string>& args);

// What the chosen shell needs set before anything else starts (main calls it while the
// program has one thread): for the desktop window, the environment its libraries read.
void prepare_shell(const ShellOptions& options);

// Tells why the program could not start: on standard error, and for the desktop program
// also in a dialog, since a program started from the menu has no terminal to read.
void report_startup_failure(const std::string& message, const ShellOptions& options);

// Runs the chosen shell until it ends; the exit code of the program.
int run_shell(app::AppState& app, const ShellOptions& options);

}  // namespace shell
