/*
 * Answers the page's Bible reading commands. The table at the end ties each command name and its
 * argument names to a small forwarder, which hands the store held by AppState to the matching
 * function in bible and returns its result. The forwarders keep no state and take no lock
 * themselves.
 */
#include "app/commands/tables.h"
#include "bible/books.h"
#include "bible/passages.h"
#include "bible/search.h"
#include "bible_store/store.h"

namespace app {
namespace {

// The Bible read commands take the store (and the cross references) rather than all of
// AppState; these forward, and each takes its own locks in the documented order.
std::vector<bible::Book> bible_books(AppState& app, const std::string& translation) {
  return bible::bible_books(*app.bibles, translation);
}

ordered_json parse_reference(AppState& app, const std::string& translation, const std::string& input) {
  const auto ref = bible::parse_reference(*app.bibles, translation, input);
  // Text that yields no reference is an ordinary answer, sent as JSON null rather than as an
  // error. Both branches are wrapped in ordered_json because the conditional needs one common
  // type.
  return ref ? ordered_json(*ref) : ordered_json(nullptr);
}

std::vector<bible::ChapterRow> bible_chapter(AppState& app, const std::vector<std::string>& translations,
                                             const std::string& book, std::int64_t chapter) {
  return bible::bible_chapter(*app.bibles, translations, book, chapter);
}

std::vector<bible::PassageRow> bible_passage(AppState& app, const std::vector<std::string>& translations,
                                             const std::string& book, std::int64_t chapter,
                                             std::optional<std::int64_t> verse_start,
                                             std::optional<std::int64_t> verse_end) {
  return bible::bible_passage(*app.bibles, translations, book, chapter, verse_start, verse_end);
}

std::vector<bible::SearchHit> search_bible(AppState& app, const std::string& translation, const std::string& query) {
  return bible::search_bible(*app.bibles, translation, query);
}

std::vector<bible::RelatedVerse> cross_refs(AppState& app, const std::string& translation,
                                            const std::string& reference) {
  // The cross references go over still inside their Locked wrapper, so the lock can be taken after
  // a Bible's connection, as the lock order in AppState requires.
  return bible::cross_refs(*app.bibles, app.crossrefs, translation, reference);
}

}  // namespace

CommandTable bible_commands() {
  // Argument names pair with the parameters after app by position: verseStart, the fourth name,
  // fills verse_start. Reorder both together.
  return {
      {"bible_books", {"translation"}, on_app(&bible_books), kLogSqlite},
      {"parse_reference", {"translation", "input"}, on_app(&parse_reference), kLogSqlite},
      {"bible_chapter", {"translations", "book", "chapter"}, on_app(&bible_chapter), kLogSqlite},
      {"bible_passage", {"translations", "book", "chapter", "verseStart", "verseEnd"}, on_app(&bible_passage),
       kLogSqlite},
      {"search_bible", {"translation", "query"}, on_app(&search_bible), kBlocking},
      {"cross_refs", {"translation", "reference"}, on_app(&cross_refs), kLogSqlite},
  };
}

}  // namespace app
