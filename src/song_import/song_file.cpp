#include "song_import/song_file.h"

#include "core/errors.h"
#include "lyrics/body.h"
#include "util/strings.h"
#include "util/unicode.h"
#include "xml/xml.h"

namespace song_import {
namespace {

std::string extension_of(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // ".hidden" is a name without an extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  return strings::ascii_lower(base.substr(dot + 1));
}

enum class XmlKind { kOpenLyrics, kOpenSong, kOther };

XmlKind xml_kind(std::string_view bytes) {
  const xml::Document doc(bytes);
  const xml::Node* root = doc.root();
  if (xml::name(root) != "song") return XmlKind::kOther;
  if (xml::namespace_uri(root).find("openlyrics") != std::string_view::npos || xml::first(root, "properties"))
    return XmlKind::kOpenLyrics;
  if (xml::first(root, "lyrics")) return XmlKind::kOpenSong;
  return XmlKind::kOther;
}

bool looks_like_xml(std::string_view bytes) {
  std::string_view s = bytes;
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\r' || s[0] == '\n')) s.remove_prefix(1);
  return s.starts_with('<');
}

}  // namespace

std::string compose(const std::vector<Stanza>& stanzas) {
  std::vector<lyrics::StanzaInput> cards;
  cards.reserve(stanzas.size());
  for (const Stanza& s : stanzas) {
    lyrics::StanzaInput card;
    if (!s.label.empty()) card.label = s.label;
    card.lyrics = strings::join(s.lines, "\n");
    cards.push_back(std::move(card));
  }
  std::string body = lyrics::compose_body(cards);
  // Parsing costs several times the body's size, so the size is checked first.
  lyrics::check_body_size(body);
  // Lines the body format reads as headers or transliteration only make no slide.
  if (lyrics::parse_body(body).empty()) body.clear();
  return body;
}

void LyricsBudget::spend(std::size_t bytes) {
  m_spent += bytes;
  if (m_spent > lyrics::kMaxBodyBytes)
    throw core::CommandError("The " + std::string(m_kind) + " file's lyrics are too long (at most 1 MB).");
}

void LyricsBudget::spend(const Stanza& stanza) {
  // Only the lyric lines are counted: the body made of them is at least that long, so a
  // song that fits is never refused here; compose() checks the exact size.
  for (const std::string& line : stanza.lines) spend(line.size());
}

std::string text_of_file(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
    throw core::CommandError("The file is UTF-16 text; save it as UTF-8 and import it again.");
  if (unicode::sanitize_utf8(bytes) != bytes) throw core::CommandError("The file is not UTF-8 text.");
  if (bytes.find('\0') != std::string_view::npos) throw core::CommandError("The file is not a text file.");
  std::string text = unicode::crlf_to_lf(bytes);
  for (char& c : text)
    if (c == '\r') c = '\n';  // old Mac line ends
  return text;
}

std::string clean_title(std::string_view text) {
  // A byte-order mark inside a title (files pasted together) reads as a space.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string t;
  t.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kBom.size()) == kBom) {
      t += ' ';
      i += kBom.size();
    } else {
      t += text[i++];
    }
  }
  return strings::join(unicode::split_whitespace(t), " ");
}

std::string primary_language(std::string_view tag) {
  const std::string t = unicode::trim(tag);
  std::size_t end = 0;
  while (end < t.size() && ((t[end] >= 'a' && t[end] <= 'z') || (t[end] >= 'A' && t[end] <= 'Z'))) ++end;
  // Only letters, then the end or a subtag: anything else is not a language tag.
  if (end < t.size() && t[end] != '-' && t[end] != '_') return {};
  return strings::ascii_lower(std::string_view(t).substr(0, end));
}

std::optional<std::string> detect_language(std::string_view body) {
  // Only what shows on the slides counts: chords, headers and transliteration lines go.
  std::string lyrics_text;
  for (const lyrics::Slide& s : lyrics::parse_body(body)) {
    lyrics_text += s.text;
    lyrics_text += '\n';
  }
  return unicode::language_of_script(lyrics_text);
}

SongFile read_plain_text(std::string_view bytes) {
  const std::string text = text_of_file(bytes);
  std::size_t pos = 0;
  std::string title;
  while (pos <= text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::string_view line =
        std::string_view(text).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    title = clean_title(line);
    if (!title.empty()) break;
  }
  if (title.empty()) throw core::CommandError("The file is empty.");
  SongFile out;
  out.title = title;
  // The rest is already this program's body format: blank lines between stanzas, "#Label"
  // headers, inline chords and "~" transliteration lines.
  out.body = pos < text.size() ? unicode::trim(std::string_view(text).substr(pos)) : std::string();
  if (lyrics::parse_body(out.body).empty()) throw core::CommandError("The file has a title but no lyrics.");
  return out;
}

SongFile read_song_file(std::string_view file_name, std::string_view bytes) {
  const std::string ext = extension_of(file_name);
  if (ext == "txt") return read_plain_text(bytes);
  if (ext == "cho" || ext == "chordpro" || ext == "chopro" || ext == "pro") return read_chordpro(bytes);
  // OpenSong keeps songs in files named after the title, so "Mr. Jones" has no real
  // extension: any other name is read as XML when the file starts like XML.
  const bool known_xml = ext == "xml";
  if (known_xml || looks_like_xml(bytes)) {
    switch (xml_kind(bytes)) {
      case XmlKind::kOpenLyrics:
        return read_openlyrics(bytes);
      case XmlKind::kOpenSong:
        return read_opensong(bytes);
      case XmlKind::kOther:
        break;
    }
    if (known_xml || ext.empty()) throw core::CommandError("The XML file is not a song this program reads.");
  }
  if (ext.empty()) throw core::CommandError("The file is not a song file this program reads.");
  throw core::CommandError("Files of type ." + ext + " are not song files this program reads.");
}

}  // namespace song_import
