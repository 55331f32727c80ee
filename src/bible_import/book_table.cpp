/*
 * Maps the names and numbers that files use for a book onto one fixed table. A row's index doubles
 * as the book's order, so the sequence of the rows is the reading order. Lookup by name searches
 * the table, lookup by number computes an index, and both build their answer in info(). The
 * string_views handed out point at string literals and stay valid for the whole run.
 */
#include "bible_import/book_table.h"

#include <array>
#include <cctype>
#include <string>

namespace bible_import {
namespace {

// The size given for kBooks must match its rows: one row too many does not compile, while one too
// few leaves an empty row at the end, which an empty name would match. A row added before MAT also
// moves kFirstNewTestament.
struct Row {
  std::string_view usfm, osis, english_short, english_long;
};

// Reading order: the Old Testament, the deuterocanonical books where the Bibles that
// carry them print them, then the New Testament. The long names are the ones people also
// say aloud ("First Samuel"), so typed references find them.
constexpr std::array<Row, 85> kBooks{{
    {"GEN", "Gen", "Genesis", "Genesis"},
    {"EXO", "Exod", "Exodus", "Exodus"},
    {"LEV", "Lev", "Leviticus", "Leviticus"},
    {"NUM", "Num", "Numbers", "Numbers"},
    {"DEU", "Deut", "Deuteronomy", "Deuteronomy"},
    {"JOS", "Josh", "Joshua", "Joshua"},
    {"JDG", "Judg", "Judges", "Judges"},
    {"RUT", "Ruth", "Ruth", "Ruth"},
    {"1SA", "1Sam", "1 Samuel", "First Samuel"},
    {"2SA", "2Sam", "2 Samuel", "Second Samuel"},
    {"1KI", "1Kgs", "1 Kings", "First Kings"},
    {"2KI", "2Kgs", "2 Kings", "Second Kings"},
    {"1CH", "1Chr", "1 Chronicles", "First Chronicles"},
    {"2CH", "2Chr", "2 Chronicles", "Second Chronicles"},
    {"EZR", "Ezra", "Ezra", "Ezra"},
    {"NEH", "Neh", "Nehemiah", "Nehemiah"},
    {"EST", "Esth", "Esther", "Esther"},
    {"JOB", "Job", "Job", "Job"},
    {"PSA", "Ps", "Psalms", "Psalms"},
    {"PRO", "Prov", "Proverbs", "Proverbs"},
    {"ECC", "Eccl", "Ecclesiastes", "Ecclesiastes"},
    {"SNG", "Song", "Song of Solomon", "Song of Songs"},
    {"ISA", "Isa", "Isaiah", "Isaiah"},
    {"JER", "Jer", "Jeremiah", "Jeremiah"},
    {"LAM", "Lam", "Lamentations", "Lamentations"},
    {"EZK", "Ezek", "Ezekiel", "Ezekiel"},
    {"DAN", "Dan", "Daniel", "Daniel"},
    {"HOS", "Hos", "Hosea", "Hosea"},
    {"JOL", "Joel", "Joel", "Joel"},
    {"AMO", "Amos", "Amos", "Amos"},
    {"OBA", "Obad", "Obadiah", "Obadiah"},
    {"JON", "Jonah", "Jonah", "Jonah"},
    {"MIC", "Mic", "Micah", "Micah"},
    {"NAM", "Nah", "Nahum", "Nahum"},
    {"HAB", "Hab", "Habakkuk", "Habakkuk"},
    {"ZEP", "Zeph", "Zephaniah", "Zephaniah"},
    {"HAG", "Hag", "Haggai", "Haggai"},
    {"ZEC", "Zech", "Zechariah", "Zechariah"},
    {"MAL", "Mal", "Malachi", "Malachi"},
    {"TOB", "Tob", "Tobit", "Tobit"},
    {"JDT", "Jdt", "Judith", "Judith"},
    {"ESG", "EsthGr", "Esther (Greek)", "Esther (Greek)"},
    {"WIS", "Wis", "Wisdom", "Wisdom of Solomon"},
    {"SIR", "Sir", "Sirach", "Sirach"},
    {"BAR", "Bar", "Baruch", "Baruch"},
    {"LJE", "EpJer", "Letter of Jeremiah", "Letter of Jeremiah"},
    {"S3Y", "PrAzar", "Song of the Three", "Song of the Three Young Men"},
    {"SUS", "Sus", "Susanna", "Susanna"},
    {"BEL", "Bel", "Bel and the Dragon", "Bel and the Dragon"},
    {"DAG", "DanGr", "Daniel (Greek)", "Daniel (Greek)"},
    {"1MA", "1Macc", "1 Maccabees", "First Maccabees"},
    {"2MA", "2Macc", "2 Maccabees", "Second Maccabees"},
    {"3MA", "3Macc", "3 Maccabees", "Third Maccabees"},
    {"4MA", "4Macc", "4 Maccabees", "Fourth Maccabees"},
    {"1ES", "1Esd", "1 Esdras", "First Esdras"},
    {"2ES", "2Esd", "2 Esdras", "Second Esdras"},
    {"MAN", "PrMan", "Prayer of Manasseh", "Prayer of Manasseh"},
    {"PS2", "AddPs", "Psalm 151", "Psalm 151"},
    {"MAT", "Matt", "Matthew", "Matthew"},
    {"MRK", "Mark", "Mark", "Mark"},
    {"LUK", "Luke", "Luke", "Luke"},
    {"JHN", "John", "John", "John"},
    {"ACT", "Acts", "Acts", "Acts of the Apostles"},
    {"ROM", "Rom", "Romans", "Romans"},
    {"1CO", "1Cor", "1 Corinthians", "First Corinthians"},
    {"2CO", "2Cor", "2 Corinthians", "Second Corinthians"},
    {"GAL", "Gal", "Galatians", "Galatians"},
    {"EPH", "Eph", "Ephesians", "Ephesians"},
    {"PHP", "Phil", "Philippians", "Philippians"},
    {"COL", "Col", "Colossians", "Colossians"},
    {"1TH", "1Thess", "1 Thessalonians", "First Thessalonians"},
    {"2TH", "2Thess", "2 Thessalonians", "Second Thessalonians"},
    {"1TI", "1Tim", "1 Timothy", "First Timothy"},
    {"2TI", "2Tim", "2 Timothy", "Second Timothy"},
    {"TIT", "Titus", "Titus", "Titus"},
    {"PHM", "Phlm", "Philemon", "Philemon"},
    {"HEB", "Heb", "Hebrews", "Hebrews"},
    {"JAS", "Jas", "James", "James"},
    {"1PE", "1Pet", "1 Peter", "First Peter"},
    {"2PE", "2Pet", "2 Peter", "Second Peter"},
    {"1JN", "1John", "1 John", "First John"},
    {"2JN", "2John", "2 John", "Second John"},
    {"3JN", "3John", "3 John", "Third John"},
    {"JUD", "Jude", "Jude", "Jude"},
    {"REV", "Rev", "Revelation", "Revelation to John"},
}};

// Where the New Testament starts in kBooks, for the 1–66 numbering.
constexpr int kFirstNewTestament = 58;

// Compares byte by byte and needs equal lengths, so "Joh" does not match "John". The casts to
// unsigned char are needed because tolower is undefined for negative values, which bytes above 127
// can be where char is signed.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Needs an index from 0 to 84, as operator[] does not check it. The index goes out as the order:
// info(0) is Genesis with order 0.
BookInfo info(int i) {
  const Row& r = kBooks[static_cast<std::size_t>(i)];
  return {r.usfm, r.osis, r.english_short, r.english_long, i};
}

// Only narrows the view and copies nothing. A name of nothing but white space becomes empty and
// then matches no row.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<BookInfo> find_book(std::string_view name) {
  name = trimmed(name);
  // The codes of the whole table are tried before any OSIS name. "exod" fails here, being longer
  // than "EXO", and is found by the second loop at index 1.
  for (int i = 0; i < static_cast<int>(kBooks.size()); ++i)
    if (same_letters(name, kBooks[static_cast<std::size_t>(i)].usfm)) return info(i);
  for (int i = 0; i < static_cast<int>(kBooks.size()); ++i)
    if (same_letters(name, kBooks[static_cast<std::size_t>(i)].osis)) return info(i);
  // Older OSIS files name the Greek additions this way.
  if (same_letters(name, "AddEsth")) return find_book("ESG");
  // The inner call matches in its first loop, so the recursion ends after one step: "AddDan" gives
  // DAG with order 49.
  if (same_letters(name, "AddDan")) return find_book("DAG");
  // BibleText takes this answer as a sign to drop the verse or the names.
  return std::nullopt;
}

std::optional<BookInfo> book_by_number(int number) {
  // The first 39 rows are in the same order as the numbers: 1 gives index 0 (GEN), 39 gives index
  // 38 (MAL).
  if (number >= 1 && number <= 39) return info(number - 1);
  // Jumps over rows 39 to 57 (TOB to PS2): 40 gives 58 + 40 - 40 = 58 (MAT), and 66 gives 84
  // (REV), the last row.
  if (number >= 40 && number <= 66) return info(kFirstNewTestament + number - 40);
  // Zero, negative numbers and 67 upwards end here; the deuterocanonical books can be found only
  // by name.
  return std::nullopt;
}

}  // namespace bible_import
