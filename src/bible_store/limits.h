#pragma once
// How large a Bible may be, whether it comes from a file the operator imports or from a
// download. A file's size cap alone does not bound what it expands to (a small archive can
// hold millions of verses, a download one verse of 100 MB), so the content is capped too.
// Real Bibles stay far below each figure: the longest verse is under 2 KB, the longest
// chapter (Psalm 119) has 176 verses, the largest book (Psalms) 150 chapters, and a Bible
// with the deuterocanonical books about 37,000 verses.
#include <cstddef>
#include <cstdint>

namespace bible_store {

inline constexpr std::size_t kMaxVerseBytes = 64 * 1024;       // one verse's text, in UTF-8
inline constexpr std::int64_t kMaxVersesPerChapter = 1000;
inline constexpr std::int64_t kMaxChapterNumber = 250;         // chapters are 1..this
inline constexpr std::int64_t kMaxVerseNumber = 1000;          // verses are 1..this
inline constexpr std::int64_t kMaxVersesPerBible = 100000;

}  // namespace bible_store
