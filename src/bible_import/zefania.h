#pragma once
// Zefania XML: <XMLBIBLE> with <BIBLEBOOK bnumber="…"> (books numbered 1–66),
// <CHAPTER cnumber="…"> and <VERS vnumber="…">. Notes (<NOTE>) and cross references
// (<XREF>) inside a verse are not verse text; Strong's markup (<gr>) keeps its words.
#include <memory>
#include <string_view>

#include "bible_import/bible_text.h"
#include "xml/xml.h"

namespace bible_import {

// What reads a Zefania document handed over by xml::read_stream into bible. It throws
// core::CommandError when the root is not <XMLBIBLE>, and naming `file` and the line past
// a content cap of bible_store/limits.h.
std::unique_ptr<xml::StreamHandler> zefania_reader(BibleText& bible, std::string_view file = {});

}  // namespace bible_import
