#pragma once
// OSIS XML: books as <div type="book">, verses either as containers
// (<verse osisID="John.3.16">…</verse>) or as milestones
// (<verse sID="…" osisID="…"/> … <verse eID="…"/>). Notes, titles, headings and
// Strong's numbers are not verse text.
#include <string_view>

#include "bible_import/bible_text.h"

namespace xml {
class Document;
}

namespace bible_import {

// Reads a parsed OSIS document into bible (and what its header says into bible.about).
// Throws core::CommandError when the root is not <osis>, and naming `file` and the line
// past a content cap of bible_store/limits.h.
void read_osis(BibleText& bible, const xml::Document& doc, std::string_view file = {});

}  // namespace bible_import
