#pragma once
// Everything from process start until commands may run: folders, log, the one-time move
// from the former data folder, the song library seed, both migrations, clean-up of
// unfinished imports and downloads, the Bible registry and the cross references.
#include <memory>
#include <stdexcept>

#include "app/app_state.h"
#include "app/settings.h"

namespace app {

// A start-up step that must stop the program; the text is the failing layer's own.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::unique_ptr<AppState> start_up(const Settings& settings);
// The data folder the settings name (--data-dir, else the default one). Throws StartupError
// when there is none.
std::filesystem::path data_folder(const Settings& settings);

// The separate steps, exposed for tests.
void move_former_data(const std::filesystem::path& former, const std::filesystem::path& data) noexcept;
void seed_song_library(const std::filesystem::path& resource, const std::filesystem::path& data);
void clean_unfinished_imports(const std::filesystem::path& media) noexcept;
void reconcile_media_folder(sql::Db& events, const std::filesystem::path& media);
void clean_unfinished_downloads(const std::filesystem::path& bibles);

}  // namespace app
