/*
 * Remembers the names of variables added to this process's environment, so that the copy built
 * later can leave them out.
 */
#include "core/environment.h"

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace core {

namespace {

std::vector<std::string>& own_names() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

void set_own_variable(const char* name, const char* value) {
  // A variable that exists with an empty value also counts as set and stays unrecorded.
  if (std::getenv(name) != nullptr) return;
  ::setenv(name, value, 0);
  own_names().emplace_back(name);
}

std::vector<std::string> environment_for_others() {
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Cuts at the first '=', so "A=b=c" gives "A".
    const std::string_view name = text.substr(0, text.find('='));
    bool own = false;
    for (const auto& n : own_names()) own = own || name == n;
    if (!own) out.emplace_back(text);
  }
  return out;
}

}  // namespace core
