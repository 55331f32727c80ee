#pragma once
// A Bible to import, read from whatever the user picked: a folder of USFM files, a .zip
// or .tar.gz of them, one USFM file, or an OSIS or Zefania XML file. Everything is
// untrusted: sizes are checked before anything is read, archives are read in memory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "bible_import/bible_text.h"

namespace bible_import {

// No Bible comes near this; a file (or folder, or unpacked archive) past it is refused.
inline constexpr std::uint64_t kMaxBibleBytes = 64ull * 1024 * 1024;

// Called as each source file is read: index counts from 1 up to total.
using ReadProgress = std::function<void(std::size_t index, std::size_t total, const std::string& name)>;

// Reads the Bible at path. Throws core::CommandError with a reason the user can act on
// (not found, too large, no verses, not a Bible format, a book given twice, …).
BibleText read_bible(const std::filesystem::path& path, const ReadProgress& progress = {});

// The same for a file already in memory; file_name only helps tell the format.
BibleText read_bible_bytes(std::string_view file_name, std::string_view bytes, const ReadProgress& progress = {});

// A language as a file writes it ("en", "eng", "en-GB", "English", "MALAYALAM") as the
// two-letter code the program uses, or empty when it is none the program knows.
std::string language_code_of(std::string_view text);

}  // namespace bible_import
