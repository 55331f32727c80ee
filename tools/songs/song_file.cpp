/*
 * Turns a folder tree of song text files into rows of a song database. build_seed creates and
 * migrates the tables first, then takes the sorted file list, parses each text and stores the
 * result, with all songs in one transaction. The parser sees only text, so build_seed adds the
 * file's path to its errors.
 */
#include "song_file.h"

#include <algorithm>
#include <stdexcept>

#include "lyrics/migrate.h"
#include "util/files.h"
#include "util/unicode.h"

namespace seed {

lyrics::SongInput parse_song_file(std::string_view text, const std::string& lang) {
  lyrics::SongInput song;
  song.lang = lang;
  std::size_t pos = 0;
  bool seen_title = false;
  while (true) {
    if (pos >= text.size()) throw std::runtime_error("no \"---\" line after the header");
    const std::size_t nl = text.find('\n', pos);
    const std::string line = unicode::trim(text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos));
    // Steps past the line before the "---" test, so after the loop pos is where the body starts; a
    // final "---" with no newline gives an empty body.
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (line == "---") break;
    if (line.empty()) continue;
    // Only the first colon splits: "title: Psalm 23: Shepherd" gives the value "Psalm 23:
    // Shepherd".
    const auto colon = line.find(':');
    if (colon == std::string::npos) throw std::runtime_error("header line without \":\": " + line);
    const std::string name = unicode::trim(std::string_view(line).substr(0, colon));
    const std::string value = unicode::trim(std::string_view(line).substr(colon + 1));
    if (name == "title") {
      song.title = value;
      seen_title = true;
    } else if (name == "author") {
      song.author = value;
    } else if (name == "key") {
      song.key = value;
    } else if (name == "lang") {
      song.lang = value;
    } else {
      throw std::runtime_error("unknown header \"" + name + "\"");
    }
  }
  if (!seen_title) throw std::runtime_error("no title");
  song.body = std::string(text.substr(pos));
  return song;
}

std::vector<std::filesystem::path> song_files(const std::filesystem::path& library) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(library))
    if (e.is_regular_file() && e.path().extension() == ".txt") out.push_back(e.path());
  // The directory iterator promises no order of its own.
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t build_seed(sql::Db& db, const std::filesystem::path& library) {
  // From the first layout, through the ladder, like every library (lyrics/migrate.h).
  lyrics::create_first_songs_layout(db);
  lyrics::migrate_songs(db);

  std::size_t n = 0;
  sql::Transaction tx(db);
  for (const auto& path : song_files(library)) {
    // Only the innermost folder counts: library/ml/a.txt gives "ml".
    const std::string lang = path.parent_path().filename().string();
    try {
      lyrics::create_song(db, parse_song_file(files::read_all(path), lang));
    } catch (const std::exception& e) {
      throw std::runtime_error(path.string() + ": " + e.what());
    }
    ++n;
  }
  tx.commit();
  // An FTS5 command, not a row: it merges the index's segments, once all songs are in.
  db.exec("INSERT INTO songs_fts (songs_fts) VALUES ('optimize')");
  return n;
}

}  // namespace seed
