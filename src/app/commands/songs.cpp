#include "app/commands/tables.h"
#include "lyrics/body.h"
#include "lyrics/songs.h"

namespace app {

CommandTable songs_commands() {
  return {
      {"song_languages", {}, on_songs(&lyrics::song_languages), kLogSqlite},
      {"search_songs", {"query", "lang"}, on_songs(&lyrics::search_songs), kLogSqlite},
      {"get_song", {"id", "maxLines", "transpose"}, on_songs(&lyrics::get_song), kLogSqlite},
      {"create_song", {"song"}, on_songs(&lyrics::create_song)},
      {"update_song", {"id", "song"}, on_songs(&lyrics::update_song)},
      {"delete_song", {"id"}, on_songs(&lyrics::delete_song), kLogSqlite},
      {"preview_slides", {"body"}, plain(&lyrics::preview_slides)},
      {"compose_body", {"stanzas"}, plain(&lyrics::compose_body)},
  };
}

}  // namespace app
