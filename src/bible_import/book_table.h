#pragma once
// The books a Bible file can hold: USFM code, OSIS name and English names, in reading
// order. The USFM code is a book's identity everywhere in the program; OSIS and Zefania
// files name books their own ways and are mapped onto it here.
#include <optional>
#include <string_view>

namespace bible_import {

struct BookInfo {
  std::string_view usfm;
  std::string_view osis;
  std::string_view english_short;
  std::string_view english_long;
  int order;  // position in reading order (deuterocanonical books between the Testaments)
};

// A book by its USFM code or OSIS name, in any letter case; nullopt for anything else
// (front matter, glossaries, unknown codes).
std::optional<BookInfo> find_book(std::string_view usfm_or_osis);

// A book by its number in the common 1–66 numbering (Genesis 1 … Revelation 66), which
// Zefania files use.
std::optional<BookInfo> book_by_number(int number);

}  // namespace bible_import
