/*
 * Turns songs from the library into OpenLyrics XML and writes them to disk, as single files in a
 * folder or together in one zip. An export copies the chosen songs out under the library's lock,
 * builds names and documents in memory, and only then touches the target. A document goes over the
 * stanzas first to name each distinct one and record the singing order, then over the named verses
 * to write them, because the order stands in the properties ahead of the lyrics. Song text passes
 * through one escaping helper on its way into the XML.
 */
#include "song_import/export.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <tuple>

#include "core/errors.h"
#include "core/version.h"
#include "util/files.h"
#include "util/strings.h"
#include "util/unicode.h"

namespace song_import {
namespace {

namespace fs = std::filesystem;

// Serves attribute values as well as text because the attributes written here use double quotes,
// so a single quote can stay as it is. Going byte by byte suits UTF-8, where the bytes of a longer
// character are never ASCII.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The format's verse names ("v1", "c", "b2", "o1" for anything else) for the labels the
// song editor writes; the label itself travels in our own attribute.
std::string verse_name(const std::optional<std::string>& label, int unlabelled) {
  // The number matters only for a stanza without a label; with a label it is ignored.
  if (!label) return "v" + std::to_string(unlabelled);
  static const std::map<std::string, std::string, std::less<>> kCodes = {
      {"verse", "v"}, {"chorus", "c"}, {"bridge", "b"}, {"pre-chorus", "p"}, {"prechorus", "p"},
      {"ending", "e"}, {"intro", "i"}, {"outro", "o"}, {"tag", "t"}};
  // Lower case makes "Verse" and "VERSE" the same. "Verse 2" gives v2 and "Chorus" alone gives c,
  // while "Verse 2b", whose second word is not all digits, falls through to o1.
  const auto words = unicode::split_whitespace(unicode::to_lower(*label));
  if (!words.empty()) {
    if (const auto it = kCodes.find(words[0]); it != kCodes.end()) {
      if (words.size() == 1) return it->second;
      if (words.size() == 2 && words[1].find_first_not_of("0123456789") == std::string::npos) return it->second + words[1];
    }
  }
  return "o1";
}

// A stanza's header as the body writes it ("Refrain @r"), empty for none.
std::string header_of(const lyrics::Slide& s) {
  std::string h = s.label.value_or("");
  if (s.custom_key) h += " @" + *s.custom_key;
  return h;
}

// Breaks go between lines, so three lines give two breaks. A chord becomes an empty element just
// before its segment's text, and no white space is added, since that would count as lyrics.
void write_lines(std::string& out, const std::vector<lyrics::Line>& lines) {
  out += "      <lines>";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "<br/>";
    for (const lyrics::Segment& seg : lines[i].segments) {
      if (seg.chord) out += "<chord name=\"" + escaped(*seg.chord) + "\"/>";
      out += escaped(seg.text);
    }
  }
  out += "</lines>\n";
}

// Transliteration is plain text without chords, so it is split at line feeds here instead of
// coming as parsed lines. Empty text still gives an empty lines element.
void write_plain_lines(std::string& out, std::string_view text) {
  out += "      <lines>";
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    out += escaped(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    out += "<br/>";
    start = nl + 1;
  }
  out += "</lines>\n";
}

// Characters Windows and macOS refuse in file names, and control characters.
bool bad_in_name(unsigned char c) { return c < 0x20 || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos; }

// Lets unique_ptr release the libarchive handle when fail() throws halfway. archive_write_free
// also closes an archive that is still open, which can call append_to_string once more.
struct ArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive hands over its output in pieces. The data pointer is the string given to
// archive_write_open, and returning the full size says that the whole piece was taken.
la_ssize_t append_to_string(archive*, void* data, const void* bytes, std::size_t size) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
  return static_cast<la_ssize_t>(size);
}

// The zip file in memory (a whole library of songs is a few megabytes), then written in one
// go, so a failed export never leaves half a zip where the operator asked for one.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& files, const std::string& shown) {
  // Must be declared before the archive handle: locals are destroyed in reverse order, and freeing
  // an open archive may still append to this string.
  std::string out;
  std::unique_ptr<archive, ArchiveFree> a(archive_write_new());
  const auto fail = [&] {
    const char* why = archive_error_string(a.get());
    throw core::CommandError("Could not make the zip file " + shown + ": " + (why ? why : "unknown error") + ".");
  };
  if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK) fail();
  if (archive_write_open(a.get(), &out, nullptr, append_to_string, nullptr) != ARCHIVE_OK) fail();
  for (const auto& [name, text] : files) {
    std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
    archive_entry_set_pathname_utf8(e.get(), name.c_str());
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(text.size()));
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK) fail();
    if (archive_write_data(a.get(), text.data(), text.size()) != static_cast<la_ssize_t>(text.size())) fail();
  }
  // Closing writes the zip's central directory, so the string is a complete zip only once this
  // succeeds. Left to the destructor, an error here would go unnoticed.
  if (archive_write_close(a.get()) != ARCHIVE_OK) fail();
  return out;
}

// Folds ASCII letters only, which is enough for these four bytes, so "Songs.ZIP" counts too.
bool ends_with_zip(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".zip";
}

}  // namespace

std::string openlyrics_document(const lyrics::Song& song) {
  const std::string lang = escaped(song.lang);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += std::string("<song xmlns=\"") + kOpenLyricsNs + "\" xmlns:cw=\"" + kCandlewickNs +
         "\" version=\"0.9\" createdIn=\"" + core::kAppName + " " + core::kVersion + "\">\n";
  out += "  <properties>\n";
  out += "    <titles><title lang=\"" + lang + "\">" + escaped(song.title) + "</title></titles>\n";
  if (song.author) out += "    <authors><author>" + escaped(*song.author) + "</author></authors>\n";
  if (song.copyright) out += "    <copyright>" + escaped(*song.copyright) + "</copyright>\n";
  if (song.ccli) out += "    <ccliNo>" + escaped(*song.ccli) + "</ccliNo>\n";
  if (song.original_key) out += "    <key>" + escaped(*song.original_key) + "</key>\n";

  // A stanza sung again (the chorus after each verse) is one verse named again in the order.
  struct Verse {
    std::string name;
    // Points into song.slides, so the song must stay unchanged until the verses are written.
    const lyrics::Slide* slide;
  };
  std::vector<Verse> verses;
  std::vector<std::string> order;
  // Maps header, raw text and transliteration to the name already given. Stanzas that differ in
  // any of the three stay separate verses.
  std::map<std::tuple<std::string, std::string, std::string>, std::string> seen;
  std::set<std::string> names;
  int unlabelled = 0;
  for (const lyrics::Slide& s : song.slides) {
    const auto key = std::make_tuple(header_of(s), s.raw, s.translit.value_or(""));
    if (const auto it = seen.find(key); it != seen.end()) {
      order.push_back(it->second);
      continue;
    }
    // The counter moves only for a new stanza without a label, as repeats have already left this
    // round. Unlabelled stanzas A, B, A give the verses v1 and v2 and the order v1 v2 v1.
    std::string name = verse_name(s.label, s.label ? 0 : ++unlabelled);
    // Different stanzas can ask for the same name, such as two choruses with different words: the
    // first stays c, the second becomes ca. Once the letters up to z are used up, the next loop
    // goes on with c_2, c_3 and so on.
    for (char suffix = 'a'; names.contains(name) && suffix <= 'z'; ++suffix) name = verse_name(s.label, unlabelled) + suffix;
    for (int n = 2; names.contains(name); ++n) name = verse_name(s.label, unlabelled) + "_" + std::to_string(n);
    names.insert(name);
    seen.emplace(key, name);
    order.push_back(name);
    verses.push_back({name, &s});
  }
  // The names contain no spaces, so a space can separate them.
  out += "    <verseOrder>" + strings::join(order, " ") + "</verseOrder>\n";
  out += "  </properties>\n  <lyrics>\n";
  for (const Verse& v : verses) {
    out += "    <verse name=\"" + escaped(v.name) + "\" lang=\"" + lang + "\" cw:header=\"" +
           escaped(header_of(*v.slide)) + "\">\n";
    write_lines(out, v.slide->lines);
    out += "    </verse>\n";
    // The transliteration is a second verse element under the same name, told apart by its
    // translit attribute, and is not entered in the order again.
    if (v.slide->translit) {
      out += "    <verse name=\"" + escaped(v.name) + "\" lang=\"" + lang + "\" translit=\"en\">\n";
      write_plain_lines(out, *v.slide->translit);
      out += "    </verse>\n";
    }
  }
  out += "  </lyrics>\n</song>\n";
  return out;
}

// "AC/DC: Live?" becomes "AC-DC- Live-.xml", and a title of nothing but dots becomes "Song.xml".
// Different titles can end up with the same name; export_songs has to tell them apart.
std::string export_file_name(const std::string& title) {
  std::string name;
  for (const char c : title) name += bad_in_name(static_cast<unsigned char>(c)) ? '-' : c;
  name = unicode::trim(name);
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  // Long titles are cut at a character boundary well inside the usual 255-byte limit.
  constexpr std::size_t kMaxBytes = 180;
  if (name.size() > kMaxBytes) {
    // The byte at the cut is the first one dropped. If it continues a UTF-8 character, the cut
    // moves back to that character's first byte: one at bytes 179 to 181 gives a cut at 179.
    std::size_t cut = kMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = unicode::trim(name.substr(0, cut));
  }
  return (name.empty() ? std::string("Song") : name) + ".xml";
}

std::int64_t export_songs(core::Locked<sql::Db>& songs, const std::optional<std::vector<std::int64_t>>& ids,
                          const std::string& path) {
  // Checked before the library is locked: the path must be absolute, hold no NUL and be unchanged
  // by UTF-8 sanitizing.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos || unicode::sanitize_utf8(path) != path)
    throw core::CommandError("Choose a folder or a .zip file to export the songs to.");
  // The songs are copied out so that the lock is not held while documents are built and files
  // written. A song that cannot be fetched ends the export before anything is written.
  const std::vector<lyrics::Song> chosen = songs.with([&](sql::Db& db) {
    std::vector<std::int64_t> which;
    if (ids) {
      // Given ids keep the caller's order, and an id given twice is exported twice.
      which = *ids;
    } else {
      auto q = db.prepare("SELECT id FROM songs ORDER BY id");
      while (q.step()) which.push_back(q.int64(0));
    }
    std::vector<lyrics::Song> out;
    out.reserve(which.size());
    for (const std::int64_t id : which) {
      try {
        out.push_back(lyrics::get_song(db, id, std::nullopt, std::nullopt));
      } catch (const sql::SqliteError&) {
        throw core::CommandError("A song chosen for export (number " + std::to_string(id) +
                                 ") is no longer in the library.");
      }
    }
    return out;
  });
  // An empty list of ids ends here just as an empty library does; only a missing list means all
  // songs.
  if (chosen.empty()) throw core::CommandError("There are no songs to export.");

  std::vector<std::pair<std::string, std::string>> files;
  std::set<std::string> taken;
  for (const lyrics::Song& song : chosen) {
    const std::string base = export_file_name(song.title);
    std::string name = base;
    // Compared in lower case because some file systems take Grace.xml and grace.xml for one file.
    // The four bytes cut off are ".xml", so a second "Grace" becomes "Grace (2).xml".
    for (int n = 2; taken.contains(unicode::to_lower(name)); ++n)
      name = base.substr(0, base.size() - 4) + " (" + std::to_string(n) + ").xml";
    taken.insert(unicode::to_lower(name));
    files.emplace_back(std::move(name), openlyrics_document(song));
  }

  const fs::path target(path);
  try {
    if (ends_with_zip(path)) {
      files::write_atomic(target, zip_of(files, target.string()));
    } else {
      // The error alone decides nothing: what counts is whether a folder is there afterwards, and
      // the message adds the error if there was one.
      std::error_code ec;
      fs::create_directories(target, ec);
      if (!fs::is_directory(target))
        throw core::CommandError("Could not export the songs to " + target.string() + ": it is not a folder" +
                                 (ec ? " (" + ec.message() + ")" : std::string()) + ".");
      for (const auto& [name, text] : files) files::write_atomic(target / name, text);
    }
  } catch (const files::IoError& e) {
    throw core::CommandError(std::string("Could not export the songs: ") + e.what());
  }
  return static_cast<std::int64_t>(files.size());
}

}  // namespace song_import
