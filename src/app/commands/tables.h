#pragma once
// Each domain's rows of the command table; app::command_table() joins them.
#include "app/registry.h"

namespace app {

CommandTable core_commands();         // log, version
CommandTable songs_commands();        // song library, body format
CommandTable bible_store_commands();  // Bible versions, catalogue, downloads
CommandTable bible_commands();        // books, references, passages, search, cross references
CommandTable events_commands();       // events, run sheets, export
CommandTable media_commands();        // media library
CommandTable themes_commands();       // themes, theme files, fonts
CommandTable windows_commands();      // displays and output windows
CommandTable update_commands();       // update check
CommandTable team_commands();         // the band's phones and tablets
CommandTable backup_commands();       // backups, restore, the library in one file

// Takes a backup of the library (reason as in backup::kReasons) before a command that
// replaces much of it runs; throws core::CommandError when none could be made.
void back_up_before(AppState& app, const std::string& reason);

}  // namespace app
