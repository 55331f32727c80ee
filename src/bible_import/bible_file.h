#pragma once
// Writes read verses as a Bible file: the meta, books and verses tables the program reads,
// in the same shape as the Bibles it ships and downloads.
#include <filesystem>
#include <string>

#include "bible_import/bible_text.h"

namespace bible_import {

struct BibleMeta {
  std::string title;
  std::string abbreviation;
  std::string language;  // English name of the language ("Malayalam"), or the code given
};

// Creates (or truncates) path and writes the Bible into it in one transaction. Books
// without names of their own get their English names. Throws sql::SqliteError.
void write_bible_file(const std::filesystem::path& path, const BibleText& bible, const BibleMeta& meta);

}  // namespace bible_import
