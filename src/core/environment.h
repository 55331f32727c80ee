#pragma once
// Environment variables the program sets for the libraries it loads itself (the web
// engine's processes inherit them too), but which the programs it starts for the user (the
// system opener and what that opens) must not get: they are not ours to configure.
#include <string>
#include <vector>

namespace core {

// Sets name=value for this process unless the user has set that variable already (theirs
// is kept, and passed on). Call it before any thread starts: the environment has no lock.
void set_own_variable(const char* name, const char* value);

// This process's environment without the variables set_own_variable set, as NAME=value
// strings, for a program started for the user.
std::vector<std::string> environment_for_others();

}  // namespace core
