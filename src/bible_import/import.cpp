#include "bible_import/import.h"

#include <system_error>

#include "bible_import/bible_file.h"
#include "bible_store/remote.h"
#include "bible_store/store.h"
#include "bible_store/verify.h"
#include "core/errors.h"
#include "util/files.h"
#include "util/unicode.h"

namespace bible_import {
namespace {

namespace fs = std::filesystem;
using core::CommandError;

constexpr std::size_t kMaxNameChars = 200;
constexpr std::size_t kMaxAbbrChars = 24;

// The English language names Bible files carry, for the codes the program knows.
std::string language_name(const std::string& code) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"en", "English"}, {"ml", "Malayalam"}, {"ta", "Tamil"},  {"te", "Telugu"},
      {"kn", "Kannada"}, {"hi", "Hindi"},     {"bn", "Bengali"},
  };
  for (const auto& [c, n] : kNames)
    if (code == c) return n;
  // An unknown code is stored as it stands, which is how a language given by name gets through.
  return code;
}

// White space alone comes out empty, so the checks for missing labels catch it too.
std::string one_line(std::string_view text) { return clean_verse_text(unicode::sanitize_utf8(text)); }

// Holds the id in the store's download set for the whole import, so neither a download
// nor a second import can take the same id meanwhile.
class IdClaim {
 public:
  IdClaim(bible_store::BibleStore& store, std::string id, const std::string& taken)
      : m_store(store), m_id(std::move(id)) {
    // Throwing from the constructor means the destructor does not run, so a claim held by someone
    // else is not released.
    if (!m_store.claim_download(m_id)) throw CommandError(taken);
  }
  ~IdClaim() { m_store.release_download(m_id); }
  // A copy would release the same id a second time.
  IdClaim(const IdClaim&) = delete;
  IdClaim& operator=(const IdClaim&) = delete;

 private:
  bible_store::BibleStore& m_store;
  std::string m_id;
};

}  // namespace

void to_json(ordered_json& j, const AboutFile& a) {
  j = ordered_json::object();
  // A value the file does not give is written as null, so the key is still there.
  j["name"] = a.name ? ordered_json(*a.name) : ordered_json(nullptr);
  j["abbr"] = a.abbr ? ordered_json(*a.abbr) : ordered_json(nullptr);
  j["lang"] = a.lang ? ordered_json(*a.lang) : ordered_json(nullptr);
}

std::string id_from_abbreviation(std::string_view abbr) {
  std::string id;
  // A separator is only remembered until the next kept character, so those at the ends leave
  // nothing: "-KJV  1611 " gives "kjv_1611".
  bool gap = false;
  for (const char c : abbr) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_') {
      gap = true;
      continue;
    }
    // Bytes of non-ASCII letters fail these ranges, so an abbreviation in Malayalam script alone
    // gives an empty id.
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) continue;  // "K.J.V." is KJV
    if (gap && !id.empty()) id += '_';
    gap = false;
    id += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return id;
}

AboutFile inspect_bible_file(const std::string& path) { return read_bible(path).about; }

std::string import_bible(bible_store::BibleStore& store, const std::string& path, const std::string& name,
                         const std::string& abbr, const std::string& lang, const ReadProgress& progress) {
  const std::string title = one_line(name);
  const std::string short_label = one_line(abbr);
  const std::string language = one_line(lang);
  if (title.empty()) throw CommandError("Give the Bible a name.");
  if (unicode::length(title) > kMaxNameChars) throw CommandError("The name is too long.");
  if (short_label.empty()) throw CommandError("Give the Bible an abbreviation.");
  if (unicode::length(short_label) > kMaxAbbrChars) throw CommandError("The abbreviation is too long.");
  if (language.empty()) throw CommandError("Choose the Bible's language.");

  const std::string id = id_from_abbreviation(short_label);
  if (id.empty())
    throw CommandError("The abbreviation needs at least one Latin letter or digit, as it also names the Bible's file.");
  const std::string taken =
      "The abbreviation " + short_label + " is already used by an installed Bible; choose another one.";
  // The cross-reference database shares the folder of shipped Bibles and is never one.
  if (id == "crossrefs") throw CommandError(taken);
  IdClaim claim(store, id, taken);
  if (store.version(id)) throw CommandError(taken);

  const BibleText bible = read_bible(path, progress);

  std::error_code ec;
  fs::create_directories(store.bibles_dir(), ec);
  if (ec) throw files::IoError(files::os_message(ec));
  fs::path part = store.bibles_dir() / (id + ".sqlite");
  part += ".part";
  try {
    write_bible_file(part, bible, {title, short_label, language_name(language)});
    // The readers keep to the caps already; this is the same check a download passes, so
    // what the import wrote is held to exactly what a reader of Bible files expects.
    bible_store::verify_bible_file(part, id, "The Bible made from " + fs::path(path).filename().string());
  } catch (...) {
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
  bible_store::install_bible_file(store, id, part, "The imported Bible could not be opened.");
  return id;
}

}  // namespace bible_import
