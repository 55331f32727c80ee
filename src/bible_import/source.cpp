#include "bible_import/source.h"

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "bible_import/archive.h"
#include "bible_import/osis.h"
#include "bible_import/usfm.h"
#include "bible_import/zefania.h"
#include "bible_store/store.h"
#include "core/errors.h"
#include "util/files.h"
#include "util/unicode.h"
#include "xml/xml.h"

namespace bible_import {
namespace {

namespace fs = std::filesystem;
using core::CommandError;

const std::string kTooLarge = "The Bible is larger than 64 MB, too large to import.";

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_usfm_name(std::string_view name) {
  const std::string n = lower_ascii(name);
  return n.ends_with(".usfm") || n.ends_with(".sfm");
}

// Text files must be UTF-8; a byte-order mark is dropped. The answer views `bytes`.
std::string_view utf8_text(std::string_view bytes, const std::string& name) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (unicode::sanitize_utf8(bytes) != bytes) throw CommandError(name + " is not UTF-8 text.");
  return bytes;
}

// The file the user chose, opened once and checked as opened (a check by path could pass
// a file that a FIFO then replaces); nothing when it is a folder. A link is followed.
std::optional<std::string> read_chosen(const fs::path& path) {
  using Why = files::NotReadable::Why;
  try {
    return files::read_regular_file(path, kMaxBibleBytes, files::Links::follow);
  } catch (const files::NotReadable& e) {
    switch (e.why()) {
      case Why::directory: return std::nullopt;
      case Why::missing: throw CommandError("The file was not found.");
      case Why::link:
      case Why::not_a_file: throw CommandError("It is not a file.");
      case Why::too_large: throw CommandError(kTooLarge);
      case Why::failed: break;
    }
    throw CommandError("The file could not be read: " + std::string(e.what()));
  }
}

// A file found in the chosen folder, `name` its path there. A link is refused: the
// folder's files are read, not whatever a link in it points to.
std::string read_in_folder(const fs::path& path, const std::string& name) {
  using Why = files::NotReadable::Why;
  try {
    return files::read_regular_file(path, kMaxBibleBytes, files::Links::refuse);
  } catch (const files::NotReadable& e) {
    switch (e.why()) {
      case Why::link: throw CommandError(name + " is a link; only files that are in the folder itself are read.");
      case Why::directory:
      case Why::not_a_file: throw CommandError(name + " is not a file.");
      case Why::too_large: throw CommandError(kTooLarge);
      case Why::missing:
      case Why::failed: break;
    }
    throw CommandError("The file " + name + " could not be read: " + std::string(e.what()));
  }
}

void read_usfm_files(BibleText& bible, const std::vector<ArchiveEntry>& files, const ReadProgress& progress) {
  std::map<std::string, std::string> seen;  // book code → the file that held it
  for (std::size_t i = 0; i < files.size(); ++i) {
    const ArchiveEntry& f = files[i];
    if (progress) progress(i + 1, files.size(), f.name);
    const auto code = read_usfm(bible, utf8_text(f.bytes, f.name), f.name);
    if (!code) continue;
    if (const auto [at, fresh] = seen.emplace(*code, f.name); !fresh)
      throw CommandError(*code + " appears in both " + at->second + " and " + f.name + ".");
  }
  if (files.empty()) throw CommandError("There are no USFM files (.usfm, .sfm) in it.");
}

std::vector<ArchiveEntry> folder_files(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code ec;
  // Symbolic links to folders are not followed: a folder cannot lead the reader elsewhere.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it.depth() > 8) it.disable_recursion_pending();
    if (!is_usfm_name(it->path().filename().string())) continue;
    if (it->is_symlink(ec)) throw CommandError(it->path().lexically_relative(folder).string() +
                                               " is a link; only files that are in the folder itself are read.");
    if (it->is_regular_file(ec)) paths.push_back(it->path());
  }
  if (ec) throw CommandError("The folder could not be read: " + ec.message());
  std::sort(paths.begin(), paths.end());
  std::uint64_t total = 0;
  for (const auto& p : paths) {
    total += fs::file_size(p, ec);
    if (ec) throw CommandError("The file " + p.filename().string() + " could not be read: " + ec.message());
  }
  if (total > kMaxBibleBytes) throw CommandError(kTooLarge);
  std::vector<ArchiveEntry> out;
  for (const auto& p : paths) {
    std::string name = fs::relative(p, folder, ec).string();
    std::string bytes = read_in_folder(p, name);
    out.push_back({std::move(name), std::move(bytes)});
  }
  return out;
}

bool looks_like_xml(std::string_view bytes) {
  // UTF-16, either byte order, announces itself with its byte-order mark; the XML parser
  // reads it from that mark on.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // White space before the first "<": every other byte is 0.
    const bool le = bytes[0] == '\xFF';
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const char c = bytes[i + (le ? 0 : 1)], zero = bytes[i + (le ? 1 : 0)];
      if (zero != '\0') return false;
      if (c == '<') return true;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return false;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const auto first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '<';
}

// OSIS or Zefania, as the root element says, read as the parser goes: a Bible's tree in
// memory would cost about twenty times the file.
class XmlBible : public xml::StreamHandler {
 public:
  XmlBible(BibleText& bible, std::string_view file) : m_bible(bible), m_file(file) {}

  void start(const xml::Element& e) override {
    if (!m_reader) {
      if (e.name() == "osis") m_reader = osis_reader(m_bible, m_file);
      else if (e.name() == "XMLBIBLE") m_reader = zefania_reader(m_bible, m_file);
      else throw CommandError("The file is XML, but neither an OSIS nor a Zefania Bible.");
    }
    m_reader->start(e);
  }
  void text(std::string_view piece) override { m_reader->text(piece); }
  void end(const xml::Element& e, bool had_content) override { m_reader->end(e, had_content); }

 private:
  BibleText& m_bible;
  std::string_view m_file;
  std::unique_ptr<xml::StreamHandler> m_reader;
};

// Expects about.lang as the source wrote it. A value that maps to no known code is cleared, so the
// script check below decides instead.
void finish(BibleText& bible) {
  if (bible.verse_count() == 0) throw CommandError("No verses of any Bible book were found in it.");
  if (bible.about.lang) {
    const std::string code = language_code_of(*bible.about.lang);
    bible.about.lang = code.empty() ? std::nullopt : std::optional(code);
  }
  if (!bible.about.lang) {
    // The script of the first verses tells Malayalam, Tamil and English apart.
    std::string sample;
    // Only the first book is sampled, at most 50 verses of it.
    for (const BookText* b : bible.books()) {
      for (std::size_t i = 0; i < b->verses.size() && i < 50; ++i) sample += b->verses[i].text + "\n";
      break;
    }
    bible.about.lang = unicode::language_of_script(sample);
  }
}

}  // namespace

std::string language_code_of(std::string_view text) {
  const std::string t = lower_ascii(unicode::trim(text));
  static const std::map<std::string, std::string, std::less<>> kThreeLetter = {
      {"eng", "en"}, {"mal", "ml"}, {"tam", "ta"}, {"tel", "te"}, {"kan", "kn"}, {"hin", "hi"}, {"ben", "bn"}};
  if (const auto it = kThreeLetter.find(t); it != kThreeLetter.end()) return it->second;
  // Cuts a tag at its first separator: "en-gb" gives "en", which matches the two-letter side of
  // the table. Without a separator the whole text is compared.
  const std::string primary = t.substr(0, std::min(t.find_first_of("-_"), t.size()));
  for (const auto& [three, two] : kThreeLetter)
    if (primary == two || primary == three) return two;
  // Whatever the table lacks, such as a language name written out, goes to the store's lookup
  // whole, not just its first part.
  return bible_store::language_code(t);
}

BibleText read_bible_bytes(std::string_view file_name, std::string_view bytes, const ReadProgress& progress) {
  BibleText bible;
  const auto usfm_entry = [](std::string_view n) { return is_usfm_name(n); };
  if (bytes.size() > kMaxBibleBytes) throw CommandError(kTooLarge);
  if (bytes.starts_with("PK\x03\x04") || bytes.starts_with("\x1f\x8b") ||
      (bytes.size() > 262 && bytes.substr(257, 5) == "ustar")) {
    read_usfm_files(bible, read_archive(bytes, usfm_entry, kMaxBibleBytes, kTooLarge), progress);
  } else if (is_usfm_name(file_name)) {
    read_usfm_files(bible, {{std::string(file_name), std::string(bytes)}}, progress);
  } else if (looks_like_xml(bytes)) {
    if (progress) progress(1, 1, std::string(file_name));
    XmlBible reader(bible, file_name);
    xml::read_stream(bytes, reader);
  } else {
    throw CommandError("The file is not a Bible this program reads (USFM, OSIS or Zefania).");
  }
  finish(bible);
  return bible;
}

BibleText read_bible(const fs::path& path, const ReadProgress& progress) {
  const std::optional<std::string> bytes = read_chosen(path);
  if (!bytes) {
    BibleText bible;
    read_usfm_files(bible, folder_files(path), progress);
    finish(bible);
    return bible;
  }
  return read_bible_bytes(path.filename().string(), *bytes, progress);
}

}  // namespace bible_import
