#pragma once
// The properties the song-file fuzz target checks, shared with the regression test that
// runs every kept input (tests/fixtures/song_import/regressions/) through them. The first
// byte of an input chooses the file name the reader sees, so one target reaches every
// reader; the rest is the file. Answers whether the file was accepted; a broken property
// aborts.
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "lyrics/body.h"
#include "song_import/song_file.h"
#include "util/unicode.h"

namespace fuzz_checks {

inline const char* song_file_name(unsigned char selector) {
  static const char* const kNames[] = {"song.xml", "song.cho", "song.txt", "Song", "song.pro", "song.chordpro"};
  return kNames[selector % (sizeof kNames / sizeof kNames[0])];
}

// A song file is refused with one of the readers' messages, or accepted as a song with a
// title and lyrics in valid UTF-8 whose body reads as at least one slide, and a language
// (when the file gives one) of lower-case letters only; written out as a plain text file it
// reads back the same.
inline bool check_song_file(std::string_view input) {
  if (input.empty()) return false;
  const std::string_view bytes = input.substr(1);
  song_import::SongFile song;
  try {
    song = song_import::read_song_file(song_file_name(static_cast<unsigned char>(input[0])), bytes);
  } catch (const core::CommandError&) {
    return false;
  }
  if (song.title.empty() || song.body.empty()) std::abort();
  if (unicode::sanitize_utf8(song.title) != song.title || unicode::sanitize_utf8(song.body) != song.body) std::abort();
  if (song.title.find('\n') != std::string::npos) std::abort();
  if (lyrics::parse_body(song.body).empty()) std::abort();
  if (song.lang) {
    if (song.lang->empty()) std::abort();
    for (const char c : *song.lang)
      if (c < 'a' || c > 'z') std::abort();
  }
  (void)song_import::detect_language(song.body);
  const song_import::SongFile again = song_import::read_plain_text(song.title + "\n" + song.body);
  if (again.title != unicode::trim(song.title) || again.body != unicode::trim(song.body)) std::abort();
  return true;
}

}  // namespace fuzz_checks
