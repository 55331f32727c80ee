#pragma once
// The properties the USFM fuzz target checks, shared with the regression test that runs
// every kept input (tests/fixtures/bible_import/regressions/usfm_file/) through them. The
// first byte of an input chooses how the rest is offered: as one USFM file, or as an
// archive (.zip / .tar.gz) of USFM files, so the archive reader is fuzzed too. Answers
// whether the input was accepted; a broken property aborts.
#include <cstdlib>
#include <string>
#include <string_view>

#include "bible_import/book_table.h"
#include "bible_import/source.h"
#include "core/errors.h"
#include "util/unicode.h"

namespace fuzz_checks {

inline const char* usfm_file_name(unsigned char selector) { return selector % 2 == 0 ? "book.usfm" : "bible.zip"; }

// Refused with one of the reader's messages, or read into at least one verse; every verse
// of a known book with chapter and verse from 1, its text non-empty, valid UTF-8, NFC, on
// one line with single spaces and trimmed (exactly what a Bible file stores), and the
// books in reading order.
inline bool check_usfm_file(std::string_view input) {
  if (input.empty()) return false;
  bible_import::BibleText bible;
  try {
    bible = bible_import::read_bible_bytes(usfm_file_name(static_cast<unsigned char>(input[0])), input.substr(1));
  } catch (const core::CommandError&) {
    return false;
  }
  if (bible.verse_count() == 0) std::abort();
  std::size_t counted = 0;
  int last_order = -1;
  for (const bible_import::BookText* book : bible.books()) {
    const auto info = bible_import::find_book(book->usfm);
    if (!info || info->usfm != book->usfm || info->order <= last_order) std::abort();
    last_order = info->order;
    for (const bible_import::Verse& v : book->verses) {
      ++counted;
      if (v.chapter < 1 || v.verse < 1) std::abort();
      if (v.text.empty() || unicode::sanitize_utf8(v.text) != v.text || !unicode::is_nfc(v.text)) std::abort();
      if (bible_import::clean_verse_text(v.text) != v.text) std::abort();
      if (bible.find(book->usfm, v.chapter, v.verse) != &v.text) std::abort();
    }
    for (const std::string* name : {&book->short_name, &book->long_name})
      if (bible_import::clean_verse_text(*name) != *name) std::abort();
  }
  if (counted != bible.verse_count()) std::abort();
  return true;
}

}  // namespace fuzz_checks
