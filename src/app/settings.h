#pragma once
// The backend's only settings: its folders and the addresses it talks to. Each comes
// from a command-line flag or, failing that, from CANDLEWICK_<FLAG> in the environment.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Settings {
  std::optional<std::filesystem::path> data_dir;      // --data-dir
  std::optional<std::filesystem::path> resource_dir;  // --resource-dir
  std::string bible_catalog_url;                       // --bible-catalog-url
  std::string bible_files_url;                         // --bible-files-url
  std::string update_host;                             // --update-host
  std::optional<std::filesystem::path> ca_file;       // --ca-file (tests only)
};

// The real service addresses, used when no flag or variable overrides them.
inline constexpr const char* kDefaultBibleCatalogUrl = "https://catalog.candlewick.app/";  // + "v1/bibles"
inline constexpr const char* kDefaultBibleFilesUrl = "https://bibles.candlewick.app/";
inline constexpr const char* kDefaultUpdateHost = "candlewick.app";  // a host name: messages show it

// The application identifier names the data folder; the former one is read once to move
// an older installation's data across.
inline constexpr const char* kAppId = "app.candlewick.desktop";
inline constexpr const char* kFormerAppId = "app.candlewick.presenter";

// Reads the settings flags out of args (removing them) and fills the rest from the
// environment. Throws std::invalid_argument for a flag without its value.
Settings parse_settings(std::vector<std::string>& args);

// $XDG_DATA_HOME (or ~/.local/share) joined with the application identifier.
std::optional<std::filesystem::path> default_data_dir();
std::optional<std::filesystem::path> former_data_dir(const std::filesystem::path& data_dir);
// Installed: <prefix>/share/candlewick/data; from a build tree: <repo>/data.
std::filesystem::path default_resource_dir();

}  // namespace app
