#pragma once
// The state every command receives: the connections (each behind its own lock), the
// Bible store, the folders and the settings. Built once by start-up, then shared.
#include <filesystem>
#include <memory>
#include <thread>

#include "core/locked.h"
#include "app/settings.h"
#include "util/sqlite.h"

namespace bible_store {
class BibleStore;
}
namespace shell {
class Shell;
class ScreenSources;
class TeamShare;
}

namespace app {

struct Paths {
  std::filesystem::path data;      // the per-user data folder
  std::filesystem::path resource;  // read-only resources (seed songs, cross references, Bibles)
  std::filesystem::path logs;
  std::filesystem::path media;
  std::filesystem::path bibles;
  std::filesystem::path search;
};

struct AppState {
  AppState(Settings s, Paths p, sql::Db songs_db, sql::Db events_db, sql::Db crossrefs_db,
           std::unique_ptr<bible_store::BibleStore> bible_store);
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Settings settings;
  Paths paths;
  // Lock order where two are needed: events before songs; a Bible's connection before
  // the cross references.
  core::Locked<sql::Db> songs;
  core::Locked<sql::Db> events;
  core::Locked<sql::Db> crossrefs;
  std::unique_ptr<bible_store::BibleStore> bibles;
  // The window system, when one runs (null for the headless runner). Set by main before
  // the first command and never changed afterwards.
  shell::Shell* shell = nullptr;
  // The screens' browser sources, while a shell runs them (set and cleared by the shell).
  shell::ScreenSources* sources = nullptr;
  // The band's phones and tablets, while a shell serves them (set and cleared by the shell).
  shell::TeamShare* team = nullptr;

  // Brings the song library's keyed Latin search text up to date after start-up, a batch
  // at a time (refresh_search_latin). Last member: stopped and joined before the
  // connections go.
  std::jthread song_search_refresh;
};

}  // namespace app
