#pragma once
// The run sheet as plain text (the "Save as text file" of the export dialog), and the
// one file write the console asks the backend for.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "events/resolve.h"
#include "lyrics/body.h"
#include "util/sqlite.h"

namespace events {

// The kind label both outputs use ("Song", "Bible", "Text", … "Item").
std::string_view kind_label(std::string_view kind);

// A lyric line as a chord line over a word line, chords kept above the words they belong
// to and never touching. Both without the indent; the chord line is empty when the line
// has no chords.
struct ChordedLine {
  std::string chords;
  std::string words;
};
ChordedLine chord_and_word_lines(const lyrics::Line& line);

// Locks as list_event_items: the events connection, then the song library's, then Bible
// connections through book_names. `transposes` maps song ids (as text) to semitones.
// An event that does not exist fails with the database's no-such-row error.
std::string export_run_sheet_text(sql::Db& events, sql::Db& songs, std::int64_t event_id, bool include_lyrics,
                                  bool include_chords, const std::map<std::string, std::int64_t>& transposes,
                                  const BookNamesFn& book_names);

// Writes content to an absolute path ending in ".txt" (any letter case) through a
// temporary file and a rename. No lock needed.
void save_text_file(const std::string& path, const std::string& content);

}  // namespace events
