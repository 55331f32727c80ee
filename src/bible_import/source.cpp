#include "bible_import/source.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include "bible_import/archive.h"
#include "bible_import/osis.h"
#include "bible_import/usfm.h"
#include "bible_import/zefania.h"
#include "bible_store/store.h"
#include "core/errors.h"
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

std::string read_capped(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) throw CommandError("The file could not be read: " + ec.message());
  if (size > kMaxBibleBytes) throw CommandError(kTooLarge);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandError("The file could not be opened.");
  // One byte past the limit, in case the file grew since it was measured.
  std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, kMaxBibleBytes) + 1), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw CommandError("The file could not be read.");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxBibleBytes) throw CommandError(kTooLarge);
  return bytes;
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
    if (it->is_regular_file(ec) && is_usfm_name(it->path().filename().string())) paths.push_back(it->path());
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
  for (const auto& p : paths) out.push_back({fs::relative(p, folder, ec).string(), read_capped(p)});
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

void finish(BibleText& bible) {
  if (bible.verse_count() == 0) throw CommandError("No verses of any Bible book were found in it.");
  if (bible.about.lang) {
    const std::string code = language_code_of(*bible.about.lang);
    bible.about.lang = code.empty() ? std::nullopt : std::optional(code);
  }
  if (!bible.about.lang) {
    // The script of the first verses tells Malayalam, Tamil and English apart.
    std::string sample;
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
  const std::string primary = t.substr(0, std::min(t.find_first_of("-_"), t.size()));
  for (const auto& [three, two] : kThreeLetter)
    if (primary == two || primary == three) return two;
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
    const xml::Document doc(bytes);
    const std::string_view root = xml::name(doc.root());
    if (root == "osis") read_osis(bible, doc, file_name);
    else if (root == "XMLBIBLE") read_zefania(bible, doc, file_name);
    else throw CommandError("The file is XML, but neither an OSIS nor a Zefania Bible.");
  } else {
    throw CommandError("The file is not a Bible this program reads (USFM, OSIS or Zefania).");
  }
  finish(bible);
  return bible;
}

BibleText read_bible(const fs::path& path, const ReadProgress& progress) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) throw CommandError("The file was not found.");
  if (fs::is_directory(st)) {
    BibleText bible;
    read_usfm_files(bible, folder_files(path), progress);
    finish(bible);
    return bible;
  }
  if (!fs::is_regular_file(st)) throw CommandError("It is not a file.");
  return read_bible_bytes(path.filename().string(), read_capped(path), progress);
}

}  // namespace bible_import
