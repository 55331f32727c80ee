/*
 * Works out which book, chapter and verses a typed reference means, and gives books the names they
 * are shown under. Typed names and stored names both pass through name_key, so they are compared
 * in one normal form. parse_reference cuts its input into a name and a numeric tail, matches the
 * name against the books table of the chosen version, and reads chapter and verses from the tail.
 * The name tables are constants, while book rows are queried again on each call, under the lock of
 * that version's connection.
 */
#include "bible/books.h"

#include <array>
#include <charconv>
#include <utility>

#include "bible_store/store.h"
#include "util/unicode.h"

namespace bible {

namespace {

// Malayalam names of the 66 books. They are the display names in Malayalam versions and
// an extra name every version understands in typed references.
constexpr std::array<std::pair<std::string_view, std::string_view>, 66> kMalayalam = {{
    {"GEN", "ഉല്പത്തി"},
    {"EXO", "പുറപ്പാടു"},
    {"LEV", "ലേവ്യപുസ്തകം"},
    {"NUM", "സംഖ്യാപുസ്തകം"},
    {"DEU", "ആവർത്തനപുസ്തകം"},
    {"JOS", "യോശുവ"},
    {"JDG", "ന്യായാധിപന്മാർ"},
    {"RUT", "രൂത്ത്"},
    {"1SA", "1 ശമൂവേൽ"},
    {"2SA", "2 ശമൂവേൽ"},
    {"1KI", "1 രാജാക്കന്മാർ"},
    {"2KI", "2 രാജാക്കന്മാർ"},
    {"1CH", "1 ദിനവൃത്താന്തം"},
    {"2CH", "2 ദിനവൃത്താന്തം"},
    {"EZR", "എസ്രാ"},
    {"NEH", "നെഹെമ്യാവു"},
    {"EST", "എസ്ഥേർ"},
    {"JOB", "ഇയ്യോബ്"},
    {"PSA", "സങ്കീർത്തനങ്ങൾ"},
    {"PRO", "സദൃശവാക്യങ്ങൾ"},
    {"ECC", "സഭാപ്രസംഗി"},
    {"SNG", "ഉത്തമഗീതം"},
    {"ISA", "യെശയ്യാവു"},
    {"JER", "യിരെമ്യാവു"},
    {"LAM", "വിലാപങ്ങൾ"},
    {"EZK", "യെഹെസ്കേൽ"},
    {"DAN", "ദാനീയേൽ"},
    {"HOS", "ഹോശേയ"},
    {"JOL", "യോവേൽ"},
    {"AMO", "ആമോസ്"},
    {"OBA", "ഓബദ്യാവു"},
    {"JON", "യോനാ"},
    {"MIC", "മീഖാ"},
    {"NAM", "നഹൂം"},
    {"HAB", "ഹബക്കൂക്"},
    {"ZEP", "സെഫന്യാവു"},
    {"HAG", "ഹഗ്ഗായി"},
    {"ZEC", "സെഖര്യാവു"},
    {"MAL", "മലാഖി"},
    {"MAT", "മത്തായി"},
    {"MRK", "മർക്കൊസ്"},
    {"LUK", "ലൂക്കൊസ്"},
    {"JHN", "യോഹന്നാൻ"},
    {"ACT", "അപ്പൊസ്തലപ്രവൃത്തികൾ"},
    {"ROM", "റോമർ"},
    {"1CO", "1 കൊരിന്ത്യർ"},
    {"2CO", "2 കൊരിന്ത്യർ"},
    {"GAL", "ഗലാത്യർ"},
    {"EPH", "എഫെസ്യർ"},
    {"PHP", "ഫിലിപ്പിയർ"},
    {"COL", "കൊലൊസ്സ്യർ"},
    {"1TH", "1 തെസ്സലൊനീക്യർ"},
    {"2TH", "2 തെസ്സലൊനീക്യർ"},
    {"1TI", "1 തിമൊഥെയൊസ്"},
    {"2TI", "2 തിമൊഥെയൊസ്"},
    {"TIT", "തീത്തൊസ്"},
    {"PHM", "ഫിലേമോൻ"},
    {"HEB", "എബ്രായർ"},
    {"JAS", "യാക്കോബ്"},
    {"1PE", "1 പത്രൊസ്"},
    {"2PE", "2 പത്രൊസ്"},
    {"1JN", "1 യോഹന്നാൻ"},
    {"2JN", "2 യോഹന്നാൻ"},
    {"3JN", "3 യോഹന്നാൻ"},
    {"JUD", "യൂദാ"},
    {"REV", "വെളിപ്പാടു"},
}};

// Short forms people type that match no book's own name or code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAbbreviations = {{
    {"gn", "GEN"}, {"ex", "EXO"}, {"dt", "DEU"}, {"ps", "PSA"}, {"pr", "PRO"},
    {"mt", "MAT"}, {"mk", "MRK"}, {"lk", "LUK"}, {"jn", "JHN"}, {"rv", "REV"},
}};

// The comparison is exact and the table is in lower case, so the argument must already be a
// name_key result. An empty view means that the key is no abbreviation.
std::string_view abbreviation_book(std::string_view key) {
  for (const auto& [abbr, code] : kAbbreviations)
    if (abbr == key) return code;
  return {};
}

// The end of a typed reference that holds its numbers: digits and the separators between
// them, and white space.
bool is_number_part(char32_t c) {
  // The en dash counts beside the hyphen, so a range pasted from typeset text is still part of the
  // numeric tail.
  return (c >= U'0' && c <= U'9') || c == U'-' || c == U'.' || c == U':' || c == U'\u2013' || unicode::is_space(c);
}

// Every maximal run of ASCII digits, in order; runs too long for 64 bits are skipped.
std::vector<std::int64_t> numbers_in(std::string_view text) {
  std::vector<std::int64_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // A hyphen is only a separator here: "3:16-18" gives 3, 16 and 18, not a negative number.
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + j, value);
    if (ec == std::errc() && end == text.data() + j) out.push_back(value);
    // Continues after the whole run even when it did not fit, so its last digits are not read
    // again as a smaller number.
    i = j;
  }
  return out;
}

// substr stops at the end of the text, so a prefix longer than the text compares unequal and does
// not throw.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

struct BookRow {
  std::string usfm, short_name, long_name;
  std::int64_t chapters;
};

// A book's display name: Malayalam versions show the table's names.
std::string display_name(bool malayalam, std::string_view usfm, std::string short_name) {
  // A code outside the table falls through to the version's own short name, so a Malayalam version
  // can still list such a book.
  if (malayalam) {
    if (auto name = malayalam_name(usfm)) return std::string(*name);
  }
  return short_name;
}

}  // namespace

void to_json(ordered_json& j, const Book& b) {
  j = ordered_json{{"usfm", b.usfm}, {"name", b.name}, {"chapters", b.chapters}};
}

bool operator==(const Book& a, const Book& b) {
  return a.usfm == b.usfm && a.name == b.name && a.chapters == b.chapters;
}

void to_json(ordered_json& j, const Reference& r) {
  j = ordered_json{{"book", r.book}, {"chapter", r.chapter}};
  // Both branches are wrapped in ordered_json because the conditional needs one type. A missing
  // verse is written as null, so the key is present either way.
  j["verse"] = r.verse ? ordered_json(*r.verse) : ordered_json(nullptr);
  j["verse_end"] = r.verse_end ? ordered_json(*r.verse_end) : ordered_json(nullptr);
}

// An empty optional equals only another empty one, so a whole chapter differs from the same
// chapter with verse 1.
bool operator==(const Reference& a, const Reference& b) {
  return a.book == b.book && a.chapter == b.chapter && a.verse == b.verse && a.verse_end == b.verse_end;
}

// Codes are matched in upper case as the table has them. The view points into constant data and
// stays valid after the call.
std::optional<std::string_view> malayalam_name(std::string_view usfm) {
  for (const auto& [code, name] : kMalayalam)
    if (code == usfm) return name;
  return std::nullopt;
}

std::string name_key(std::string_view name) {
  std::u32string kept;
  // Composing comes first, so that a letter typed with a separate combining mark gives the same
  // key as its single-character form.
  for (char32_t c : unicode::to_u32(unicode::nfc(name)))
    if (c != U'.' && !unicode::is_space(c)) kept += c;
  return unicode::to_lower(unicode::to_utf8(kept));
}

std::vector<Book> read_books(sql::Db& bible, bool malayalam) {
  auto q = bible.prepare("SELECT usfm, short_name, chapters FROM books ORDER BY book_id");
  std::vector<Book> out;
  while (q.step()) {
    std::string usfm = q.text(0);
    // The name is made before usfm is moved into the Book, because display_name looks the code up
    // through a view of that string.
    std::string name = display_name(malayalam, usfm, q.text(1));
    out.push_back(Book{std::move(usfm), std::move(name), q.int64(2)});
  }
  return out;
}

std::string book_name(sql::Db& bible, const std::string& usfm, bool malayalam) {
  // Should a code occur twice, the row with the lowest book_id gives the name.
  auto q = bible.prepare("SELECT short_name FROM books WHERE usfm = ?1 ORDER BY book_id LIMIT 1");
  q.bind(1, usfm);
  return q.step() ? display_name(malayalam, usfm, q.text(0)) : usfm;
}

std::string reference_label(std::string_view name, std::int64_t chapter, std::int64_t verse) {
  std::string out(name);
  out += ' ';
  out += std::to_string(chapter);
  out += ':';
  out += std::to_string(verse);
  return out;
}

std::vector<Book> bible_books(bible_store::BibleStore& store, const std::string& translation) {
  auto conn = store.connection(translation);
  // Asked before the connection lock is taken: the version list's lock is never held
  // while a connection lock is.
  const bool malayalam = store.is_malayalam(translation);
  // The flag is captured as a plain bool, so the work under the connection lock does not go back
  // to the store.
  return conn->with([&](sql::Db& db) { return read_books(db, malayalam); });
}

// For "Jn 3:16-18" the name part is "Jn" with the key "jn", which the abbreviations turn into JHN;
// the tail gives chapter 3, verse 16 and verse_end 18. Input without a name, an unknown book or a
// chapter outside the book gives nullopt.
std::optional<Reference> parse_reference(bible_store::BibleStore& store, const std::string& translation,
                                         const std::string& input) {
  auto conn = store.connection(translation);
  return conn->with([&](sql::Db& db) -> std::optional<Reference> {
    // Held as code points, so the split position counts characters and cannot fall inside a
    // multi-byte letter.
    const std::u32string text = unicode::to_u32(unicode::trim(unicode::nfc(input)));
    // The scan runs backwards from the end, so the leading digit of "1 John 3" stays with the
    // name. Input made only of numbers and separators reaches 0 and is refused.
    std::size_t split = text.size();
    while (split > 0 && is_number_part(text[split - 1])) --split;
    if (split == 0) return std::nullopt;
    const std::string key = name_key(unicode::to_utf8(std::u32string_view(text).substr(0, split)));
    // An empty key would be a prefix of any name and would pick the first book.
    if (key.empty()) return std::nullopt;
    const std::string numbers_text = unicode::to_utf8(std::u32string_view(text).substr(split));

    std::vector<BookRow> rows;
    auto q = db.prepare("SELECT usfm, short_name, long_name, chapters FROM books ORDER BY book_id");
    while (q.step()) rows.push_back({q.text(0), q.text(1), q.text(2), q.int64(3)});

    // Keys of each book's names, made once for the three passes.
    struct Keys {
      std::string usfm, short_name, long_name, malayalam;
    };
    // Runs parallel to rows: keys[i] belongs to rows[i], so the two must be filled in the same
    // order.
    std::vector<Keys> keys;
    keys.reserve(rows.size());
    for (const auto& r : rows) {
      const auto ml = malayalam_name(r.usfm);
      keys.push_back({name_key(r.usfm), name_key(r.short_name), name_key(r.long_name),
                      ml ? name_key(*ml) : std::string()});
    }
    const std::string_view abbr_book = abbreviation_book(key);

    // Points into rows, which must not grow or be reordered from here on.
    const BookRow* found = nullptr;
    // Full matches go first over all books. "jud" is the whole code JUD, but a prefix search alone
    // would stop at an earlier book with the short name "Judges". An abbreviation counts only if
    // this version has its book.
    for (std::size_t i = 0; !found && i < rows.size(); ++i) {
      const Keys& k = keys[i];
      if ((!abbr_book.empty() && abbr_book == rows[i].usfm) || key == k.usfm || key == k.short_name ||
          key == k.long_name || (!k.malayalam.empty() && key == k.malayalam))
        found = &rows[i];
    }
    // Beginnings of codes and short names, where the earliest book_id wins: "ma" begins both "mal"
    // and "mat", so the row that comes first decides.
    for (std::size_t i = 0; !found && i < rows.size(); ++i) {
      const Keys& k = keys[i];
      if (starts_with(k.usfm, key) || starts_with(k.short_name, key) ||
          (!k.malayalam.empty() && starts_with(k.malayalam, key)))
        found = &rows[i];
    }
    // Long names are tried last, so the beginning of a later book's short name beats that of an
    // earlier book's long name.
    for (std::size_t i = 0; !found && i < rows.size(); ++i)
      if (starts_with(keys[i].long_name, key)) found = &rows[i];
    if (!found) return std::nullopt;

    const auto numbers = numbers_in(numbers_text);
    // A name alone means chapter 1, and "Ps. 23" gives chapter 23 with no verse.
    Reference ref{found->usfm, numbers.empty() ? 1 : numbers[0], std::nullopt, std::nullopt};
    if (numbers.size() > 1) ref.verse = numbers[1];
    if (numbers.size() > 2) ref.verse_end = numbers[2];
    // Only the chapter is checked against the book; verse numbers are passed on as typed, and
    // numbers after the third are ignored.
    if (ref.chapter < 1 || ref.chapter > found->chapters) return std::nullopt;
    return ref;
  });
}

}  // namespace bible
