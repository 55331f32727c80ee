#include "bible_import/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include "core/errors.h"
#include "util/unicode.h"

namespace bible_import {
namespace {

struct ArchiveFree {
  void operator()(archive* a) const noexcept { archive_read_free(a); }
};

// So a file of millions of empty entries cannot keep the reader busy for ever.
constexpr int kMaxEntries = 10000;

[[noreturn]] void fail(archive* a) {
  const char* why = archive_error_string(a);
  throw core::CommandError("The archive could not be read" +
                           (why ? ": " + unicode::sanitize_utf8(why) : std::string(".")));
}

}  // namespace

std::vector<ArchiveEntry> read_archive(std::string_view bytes, const std::function<bool(std::string_view)>& wanted,
                                       std::uint64_t max_total, const std::string& too_large) {
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  if (!a) throw std::bad_alloc();
  archive_read_support_format_zip(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_gnutar(a.get());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_none(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) fail(a.get());

  std::vector<ArchiveEntry> out;
  std::uint64_t total = 0;
  archive_entry* entry = nullptr;
  for (int seen = 0;; ++seen) {
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) fail(a.get());
    if (seen >= kMaxEntries) throw core::CommandError("The archive holds too many files to be a Bible.");
    const char* raw_name = archive_entry_pathname_utf8(entry);
    if (raw_name == nullptr) raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? unicode::sanitize_utf8(raw_name) : std::string();
    const bool keep = archive_entry_filetype(entry) == AE_IFREG && wanted(name);
    // Every entry is unpacked here, kept or not, and counted: skipping one would leave the
    // archive reader to unpack it unseen on the way to the next (a .tar.gz has no other
    // way past it), and a few kilobytes of gzip can stand for gigabytes.
    ArchiveEntry e{name, {}};
    char buffer[65536];
    while (true) {
      const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
      if (n < 0) fail(a.get());
      if (n == 0) break;
      total += static_cast<std::uint64_t>(n);
      if (total > max_total) throw core::CommandError(too_large);
      if (keep) e.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (keep) out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(), [](const ArchiveEntry& x, const ArchiveEntry& y) { return x.name < y.name; });
  return out;
}

}  // namespace bible_import
