#pragma once
// Zefania XML: <XMLBIBLE> with <BIBLEBOOK bnumber="…"> (books numbered 1–66),
// <CHAPTER cnumber="…"> and <VERS vnumber="…">. Notes (<NOTE>) and cross references
// (<XREF>) inside a verse are not verse text; Strong's markup (<gr>) keeps its words.
#include <string_view>

#include "bible_import/bible_text.h"

namespace xml {
class Document;
}

namespace bible_import {

// Throws core::CommandError when the root is not <XMLBIBLE>, and naming `file` and the
// line past a content cap of bible_store/limits.h.
void read_zefania(BibleText& bible, const xml::Document& doc, std::string_view file = {});

}  // namespace bible_import
