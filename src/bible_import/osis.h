#pragma once
// OSIS XML: books as <div type="book">, verses either as containers
// (<verse osisID="John.3.16">…</verse>) or as milestones
// (<verse sID="…" osisID="…"/> … <verse eID="…"/>). Notes, titles, headings and
// Strong's numbers are not verse text.
#include <memory>
#include <string_view>

#include "bible_import/bible_text.h"
#include "xml/xml.h"

namespace bible_import {

// What reads an OSIS document handed over by xml::read_stream into bible (and what its
// header says into bible.about). It throws core::CommandError when the root is not <osis>,
// and naming `file` and the line past a content cap of bible_store/limits.h.
std::unique_ptr<xml::StreamHandler> osis_reader(BibleText& bible, std::string_view file = {});

}  // namespace bible_import
