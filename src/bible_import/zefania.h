#pragma once
// Zefania XML: <XMLBIBLE> with <BIBLEBOOK bnumber="…"> (books numbered 1–66),
// <CHAPTER cnumber="…"> and <VERS vnumber="…">. Notes (<NOTE>) and cross references
// (<XREF>) inside a verse are not verse text; Strong's markup (<gr>) keeps its words.
#include "bible_import/bible_text.h"

namespace xml {
class Document;
}

namespace bible_import {

// Throws core::CommandError when the root is not <XMLBIBLE>.
void read_zefania(BibleText& bible, const xml::Document& doc);

}  // namespace bible_import
