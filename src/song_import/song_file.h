#pragma once
// Song files written by other presentation programs, read into this program's own song
// body (stanzas with "#Label" headers, chords inline in brackets). Pure functions on the
// file's bytes; every reader throws core::CommandError with the reason a file cannot be read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace song_import {

struct SongFile {
  std::string title;
  std::string body;  // the program's own body text
  std::optional<std::string> author;
  std::optional<std::string> key;
  std::optional<std::string> lang;  // only when the file says which language it is in
  std::optional<std::string> ccli = std::nullopt;       // the song's licence number, as the file writes it
  std::optional<std::string> copyright = std::nullopt;  // the copyright line
  // What of the file could not be carried over (a chord this program cannot write), each
  // a sentence for the import's answer; the song is still imported without it.
  std::vector<std::string> warnings = {};
  bool operator==(const SongFile&) const = default;
};

// One stanza while a reader collects it; turned into body text by compose().
struct Stanza {
  std::string label;  // empty: no header
  std::vector<std::string> lines;
};
// Stanzas without lyric lines are dropped; labels that read "Verse" alone are numbered.
// Empty when nothing would show as a slide. Throws core::CommandError "Lyrics are too
// long (at most 1 MB)." for a body past lyrics::kMaxBodyBytes.
std::string compose(const std::vector<Stanza>& stanzas);

// The lyrics a reader has put into a song so far. A file of at most 1 MB can still ask
// for far more: a verse order, a {chorus} or a presentation may repeat a long stanza
// thousands of times, and a chord far to the right pads every line under it. Each reader
// counts what it adds as it goes and stops once the lyrics pass what a song may hold, so
// the repeats never cost more than the limit itself.
class LyricsBudget {
 public:
  // kind names the file in the message ("OpenLyrics", "ChordPro", "OpenSong").
  explicit LyricsBudget(std::string_view kind) : m_kind(kind) {}
  // Throws core::CommandError "The <kind> file's lyrics are too long (at most 1 MB)." once
  // the lyric bytes counted so far pass lyrics::kMaxBodyBytes.
  void spend(std::size_t bytes);
  void spend(const Stanza& stanza);

 private:
  std::string_view m_kind;
  std::size_t m_spent = 0;
};

SongFile read_openlyrics(std::string_view bytes);
SongFile read_chordpro(std::string_view bytes);
SongFile read_opensong(std::string_view bytes);
SongFile read_plain_text(std::string_view bytes);

// Chooses the reader from the file name's extension (and, for XML or a name without
// one, from the document's root) and reads the file.
SongFile read_song_file(std::string_view file_name, std::string_view bytes);

// The language of a body told from the script most of its lyric letters are written in
// (Malayalam, Tamil, Latin → "ml", "ta", "en"); nothing when it has no such letters.
std::optional<std::string> detect_language(std::string_view body);

// A language tag as the library keeps it: the primary subtag in lower case ("en-GB" → "en");
// empty when the text is not a language tag.
std::string primary_language(std::string_view tag);

// A title on one line: white space runs become one space, and byte-order marks (invisible,
// left behind by editors that joined files) are dropped.
std::string clean_title(std::string_view text);

// Text files must be UTF-8 (a byte-order mark is dropped); CRLF becomes LF.
std::string text_of_file(std::string_view bytes);

}  // namespace song_import
