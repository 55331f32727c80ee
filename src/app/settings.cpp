/*
 * Takes the known flags out of the argument list, falls back to the environment, and works out the
 * default folders. parse_settings asks setting once per option, and each take_flag call shrinks
 * the caller's vector, so what is left afterwards is whatever no setting claimed. The two folder
 * options stay empty when unset, and start_up then turns to the defaults below.
 */
#include "app/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "core/install_dirs.h"

namespace app {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, so the default applies instead of an empty path or host.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// Takes "--flag value" or "--flag=value" out of args.
std::optional<std::string> take_flag(std::vector<std::string>& args, const std::string& flag) {
  std::optional<std::string> value;
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] == flag) {
      if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value");
      value = args[i + 1];
      // The index stays put because the next argument has moved into its place. The scan runs to
      // the end, so the last occurrence wins: "--ca-file a --ca-file=b" gives b and leaves neither
      // in args.
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    } else if (args[i].rfind(flag + "=", 0) == 0) {
      value = args[i].substr(flag.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return value;
}

std::optional<std::string> setting(std::vector<std::string>& args, const std::string& flag, const char* env_name) {
  if (auto v = take_flag(args, flag)) return v;
  return env(env_name);
}

}  // namespace

Settings parse_settings(std::vector<std::string>& args) {
  Settings s;
  // Made absolute now, so a later change of working directory cannot redirect it.
  if (auto v = setting(args, "--data-dir", "CANDLEWICK_DATA_DIR")) s.data_dir = fs::absolute(*v);
  if (auto v = setting(args, "--resource-dir", "CANDLEWICK_RESOURCE_DIR")) s.resource_dir = fs::absolute(*v);
  s.bible_catalog_url = setting(args, "--bible-catalog-url", "CANDLEWICK_BIBLE_CATALOG_URL").value_or(kDefaultBibleCatalogUrl);
  s.bible_files_url = setting(args, "--bible-files-url", "CANDLEWICK_BIBLE_FILES_URL").value_or(kDefaultBibleFilesUrl);
  s.update_host = setting(args, "--update-host", "CANDLEWICK_UPDATE_HOST").value_or(kDefaultUpdateHost);
  if (auto v = setting(args, "--ca-file", "CANDLEWICK_CA_FILE")) s.ca_file = fs::absolute(*v);
  return s;
}

std::optional<fs::path> default_data_dir() {
  // A relative XDG_DATA_HOME is ignored and HOME is tried instead.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg) / kAppId;
  if (auto home = env("HOME")) return fs::path(*home) / ".local" / "share" / kAppId;
  return std::nullopt;
}

std::optional<fs::path> former_data_dir(const fs::path& data_dir) {
  if (!data_dir.has_parent_path()) return std::nullopt;
  return data_dir.parent_path() / kFormerAppId;
}

fs::path default_resource_dir() { return core::install_dirs().resources; }

}  // namespace app
