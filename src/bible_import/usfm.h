#pragma once
// USFM: one book per file. Kept is the text of every \v with character markup reduced to
// its words; dropped are notes, headings, titles, introductions, attributes of USFM 3
// word markup and anything else that is not verse text. The book's names come from its
// \toc1, \toc2, \h and \mt lines.
#include <optional>
#include <string>
#include <string_view>

#include "bible_import/bible_text.h"

namespace bible_import {

// Reads one USFM file's text (UTF-8, already checked) into bible and answers the USFM
// code of the book it holds (nullopt for front matter, glossaries and unknown books).
// Throws core::CommandError naming `file` and the line for a chapter or verse number
// outside 1..the caps of bible_store/limits.h, and past any other content cap.
std::optional<std::string> read_usfm(BibleText& bible, std::string_view text, std::string_view file = {});

}  // namespace bible_import
