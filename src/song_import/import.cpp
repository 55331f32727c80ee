/*
 * Brings song files into the library one at a time and reports what became of each. A file is read
 * with a size limit, parsed, given a language, and then compared with the stored songs and added
 * under the library's lock. Helpers signal trouble by throwing, and the import loop turns that
 * into a failure entry for the one path, so the remaining files still get their turn.
 */
#include "song_import/import.h"

#include <system_error>

#include "core/errors.h"
#include "core/log.h"
#include "lyrics/body.h"
#include "lyrics/songs.h"
#include "song_import/song_file.h"
#include "util/files.h"
#include "util/unicode.h"

namespace song_import {
namespace {

namespace fs = std::filesystem;

// Takes two to eight lower-case ASCII letters, so "en" passes while "EN" and "pt-br" do not.
bool is_language_code(std::string_view lang) {
  if (lang.size() < 2 || lang.size() > 8) return false;
  for (const char c : lang)
    if (!(c >= 'a' && c <= 'z')) return false;
  return true;
}

// The file's own statement wins, then what the text shows, then the caller's choice. A malformed
// code in the file is passed over, not reported, and the next source is tried.
std::string language_of(const SongFile& song, const std::optional<std::string>& fallback) {
  if (song.lang && is_language_code(*song.lang)) return *song.lang;
  if (auto seen = detect_language(song.body)) return *seen;
  if (fallback) {
    const std::string chosen = primary_language(*fallback);
    if (is_language_code(chosen)) return chosen;
  }
  throw core::CommandError("The song's language could not be told from its text; choose a language and import it again.");
}

}  // namespace

void to_json(ordered_json& j, const ImportFailure& f) {
  j = ordered_json::object();
  j["path"] = f.path;
  j["error"] = f.error;
}

void to_json(ordered_json& j, const ImportWarning& w) {
  j = ordered_json::object();
  j["path"] = w.path;
  j["warning"] = w.warning;
}

// The failed and warnings lists are converted through the two overloads above.
void to_json(ordered_json& j, const ImportSummary& s) {
  j = ordered_json::object();
  j["imported"] = s.imported;
  j["duplicates"] = s.duplicates;
  j["failed"] = s.failed;
  j["warnings"] = s.warnings;
}

std::string read_song_bytes(const fs::path& path) {
  using Why = files::NotReadable::Why;
  // Opened once and checked as opened: a check by path could pass a file that a FIFO
  // then replaces. A link the user chose is followed, as any other program would.
  try {
    return files::read_regular_file(path, kMaxSongFileBytes, files::Links::follow);
  } catch (const files::NotReadable& e) {
    // Each known reason gets its own plain message; a general failure leaves the switch and is
    // reported with the exception's text.
    switch (e.why()) {
      case Why::missing: throw core::CommandError("The file was not found.");
      case Why::link:
      case Why::directory:
      case Why::not_a_file: throw core::CommandError("It is not a file.");
      case Why::too_large: throw core::CommandError("The file is larger than 1 MB, too large for a song file.");
      case Why::failed: break;
    }
    throw core::CommandError("The file could not be read: " + std::string(e.what()));
  }
}

// NFC comes first so that an accented letter compares equal whether stored as one code point or as
// letter plus accent. Line and stanza breaks vanish, but case, punctuation and the order and
// repetition of stanzas still count.
std::string lyrics_key(std::string_view body) {
  std::string out;
  for (const lyrics::Slide& s : lyrics::parse_body(unicode::nfc(body))) {
    for (const char32_t c : unicode::to_u32(s.text))
      if (!unicode::is_space(c)) out += unicode::to_utf8(c);
  }
  return out;
}

std::optional<std::int64_t> find_duplicate(sql::Db& songs, std::string_view title, std::string_view lang,
                                           std::string_view body) {
  // Worked out once; the query narrows the songs by title and language, and only those bodies are
  // parsed for comparison.
  const std::string key = lyrics_key(body);
  auto q = songs.prepare("SELECT id, body FROM songs WHERE title = ?1 AND lang = ?2");
  q.bind(1, unicode::nfc(unicode::trim(title)));
  q.bind(2, lang);
  while (q.step())
    if (lyrics_key(q.text(1)) == key) return q.int64(0);
  return std::nullopt;
}

ImportSummary import_songs(core::Locked<sql::Db>& songs, const std::vector<std::string>& paths,
                           const std::optional<std::string>& lang, const Progress& progress) {
  ImportSummary out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    // Runs outside the try block, so an exception thrown by the callback ends the whole import.
    if (progress) progress(i + 1, paths.size(), path);
    try {
      // Reading and parsing happen without the lock, so other commands go on meanwhile.
      const SongFile song = read_song_file(fs::path(path).filename().string(), read_song_bytes(path));
      lyrics::SongInput input{song.title, language_of(song, lang), song.body, std::nullopt, song.author, song.key,
                              song.ccli, song.copyright};
      const std::optional<std::int64_t> id = songs.with([&](sql::Db& db) -> std::optional<std::int64_t> {
        // The check and the insert share one lock and one transaction, so no other user of the
        // lock can add the same song in between. As each song is committed before the next file, a
        // file listed twice is imported once and then counted as a duplicate.
        sql::Transaction tx(db);
        if (find_duplicate(db, input.title, input.lang, input.body)) return std::nullopt;
        const std::int64_t new_id = lyrics::create_song(db, input);
        tx.commit();
        return new_id;
      });
      if (id) {
        out.imported.push_back(*id);
        for (const std::string& w : song.warnings) out.warnings.push_back({path, w});
      } else {
        out.duplicates.push_back(path);
      }
    } catch (const core::CommandError& e) {
      // Expected refusals, such as an unreadable file or an unknown language, are reported to the
      // caller without a log entry.
      out.failed.push_back({path, e.what()});
    } catch (const core::PoisonedLock& e) {
      out.failed.push_back({path, e.what()});  // the lock logged it already
    } catch (const std::exception& e) {
      // A database or file-system failure of one file does not stop the others, but it is
      // the kind of trouble the log is for.
      applog::write(applog::kError, e.what());
      out.failed.push_back({path, e.what()});
    }
  }
  return out;
}

}  // namespace song_import
