#pragma once
// The one way this program hands a folder, file or web address to the system's opener
// (xdg-open). Every caller goes through here so the safety rules cannot drift apart.
#include <string>

namespace core {

// Starts the opener with an argument vector (never a shell), its standard input on
// /dev/null, and reaps it in the background. Throws ShellError (logged by the bridge)
// for an empty target, a target starting with "-" (the opener would read it as an
// option) or when the opener cannot be started.
void open_with_system(const std::string& target);

}  // namespace core
