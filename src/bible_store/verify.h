#pragma once
// Checking a Bible file from outside (a download, or the file an import wrote) before it
// is installed: its layout must be exactly the one this program reads, and its content
// within the caps of limits.h, so that no read of it can take more than a chapter's worth
// of memory.
#include <filesystem>
#include <string>

namespace bible_store {

// Throws core::CommandError "{what} is not a valid Bible: {reason}." (without the reason
// when SQLite itself cannot read the file) unless the file, about to be installed as
// version id,
//   - is an SQLite file with the rollback journal (see has_side_file_header),
//   - holds the tables meta, books and verses with the columns the program reads (meta
//     may also have source and license), none of them generated or hidden, and besides
//     them only indexes of plain columns: no view, trigger, virtual or other table,
//   - has a meta row with a title and a language, and at least one verse,
//   - passes quick_check,
//   - keeps to the caps: each verse at most kMaxVerseBytes, chapters numbered
//     1..kMaxChapterNumber and verses 1..kMaxVerseNumber, at most kMaxVersesPerChapter
//     verses in a chapter and kMaxVersesPerBible in all, no value over
//     kMaxBibleValueBytes.
// what names the file for the operator, e.g. "The downloaded file web.sqlite".
void verify_bible_file(const std::filesystem::path& file, const std::string& id, const std::string& what);

}  // namespace bible_store
