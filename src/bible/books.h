#pragma once
// Books of a Bible version and the references operators type ("jn 3:16", "Ps. 23",
// "യോഹന്നാൻ 3:16").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/sqlite.h"

namespace bible_store {
class BibleStore;
}

namespace bible {

// One book as the UI lists it (element of `bible_books`).
struct Book {
  std::string usfm;
  std::string name;  // display name: short_name, or the Malayalam name in Malayalam versions
  std::int64_t chapters = 0;
};
void to_json(ordered_json& j, const Book& b);
bool operator==(const Book& a, const Book& b);

// Result of `parse_reference`.
struct Reference {
  std::string book;
  std::int64_t chapter = 1;
  std::optional<std::int64_t> verse;
  std::optional<std::int64_t> verse_end;
};
void to_json(ordered_json& j, const Reference& r);
bool operator==(const Reference& a, const Reference& b);

// The Malayalam name of a book by its USFM code, or nullopt for codes outside the table.
std::optional<std::string_view> malayalam_name(std::string_view usfm);

// Book names compared as keys: NFC, without white space and full stops, lower-cased.
// "1 John", "1john" and "1 JOHN." all give "1john".
std::string name_key(std::string_view name);

// The books of an open Bible in book_id order, with display names (the Malayalam table's
// names when `malayalam`). The caller holds the connection's lock.
std::vector<Book> read_books(sql::Db& bible, bool malayalam);

// The display name of one book in an open Bible; the code itself when the Bible lacks it.
std::string book_name(sql::Db& bible, const std::string& usfm, bool malayalam);

// "{name} {chapter}:{verse}".
std::string reference_label(std::string_view name, std::int64_t chapter, std::int64_t verse);

// ---- commands ------------------------------------------------------------------------
std::vector<Book> bible_books(bible_store::BibleStore& store, const std::string& translation);
std::optional<Reference> parse_reference(bible_store::BibleStore& store, const std::string& translation,
                                         const std::string& input);

}  // namespace bible
