/*
 * Builds the printable text of one event's run sheet and writes text to disk. The export reads the
 * event row, takes the resolved items from list_event_items, and prints a numbered line for each,
 * followed on request by slide text or lyrics. Song details and slides come from a second lookup
 * through lyrics::get_song, which is skipped for songs flagged missing. Saving is a separate step
 * that takes whatever content it is given, so the caller joins the two.
 */
#include "events/export.h"

#include "core/errors.h"
#include "lyrics/songs.h"
#include "util/files.h"
#include "util/unicode.h"

namespace events {
namespace {

constexpr std::string_view kIndent = "    ";

// Lines of a text as a reader counts them: split at "\n", a "\r" before it dropped, and
// no empty last line for a text that ends with a line break.
std::vector<std::string_view> text_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a\r\n\nb\n" gives "a", ""
  // and "b".
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

bool is_blank(std::string_view s) { return unicode::trim(s).empty(); }

// The part of a subtitle after its last " · ".
std::string after_last_dot(const std::string& subtitle) {
  // Matches the separator describe() puts into subtitles: "Timer · Countdown 5:00" gives
  // "Countdown 5:00".
  static const std::string kSep = " \u00b7 ";
  const auto at = subtitle.rfind(kSep);
  return at == std::string::npos ? subtitle : subtitle.substr(at + kSep.size());
}

// The length travels beside the string because s.size() counts bytes, not code points. A space is
// one of each, so both grow alike.
void pad_to(std::string& s, std::size_t& len, std::size_t target) {
  if (len < target) {
    s.append(target - len, ' ');
    len = target;
  }
}

}  // namespace

std::string_view kind_label(std::string_view kind) {
  if (kind == "song") return "Song";
  if (kind == "bible") return "Bible";
  if (kind == "slide") return "Text";
  if (kind == "clock") return "Clock";
  if (kind == "timer") return "Timer";
  if (kind == "image") return "Image";
  if (kind == "video") return "Video";
  if (kind == "audio") return "Audio";
  return "Item";
}

ChordedLine chord_and_word_lines(const lyrics::Line& line) {
  ChordedLine out;
  std::size_t chord_len = 0, word_len = 0;  // in code points
  for (const auto& seg : line.segments) {
    if (seg.chord) {
      // The previous chord reaches as far as its words or further, so one space parts the chords
      // and the words are stretched to match. "G" over "A", then "C" over "ma", gives "G C" over
      // "A ma".
      if (chord_len > 0 && chord_len >= word_len) {
        out.chords += ' ';
        ++chord_len;
        pad_to(out.words, word_len, chord_len);
      } else {
        pad_to(out.chords, chord_len, word_len);
      }
      out.chords += *seg.chord;
      chord_len += unicode::length(*seg.chord);
    }
    out.words += seg.text;
    word_len += unicode::length(seg.text);
  }
  out.chords = unicode::trim_end(out.chords);
  return out;
}

std::string export_run_sheet_text(sql::Db& events, sql::Db& songs, std::int64_t event_id, bool include_lyrics,
                                  bool include_chords, const std::map<std::string, std::int64_t>& transposes,
                                  const BookNamesFn& book_names) {
  std::string name;
  std::optional<std::string> date;
  {
    auto st = events.prepare("SELECT name, date FROM events WHERE id = ?1");
    st.bind(1, event_id);
    // list_event_items answers an unknown event with an empty list, so this read is what makes the
    // export fail for one.
    if (!st.step()) throw sql::SqliteError(0, sql::kNoRows);
    name = st.text(0);
    date = st.opt_text(1);
  }
  const auto items = list_event_items(events, songs, event_id, book_names);

  std::string out = name + "\n";
  if (date) out += *date + "\n";
  out += "\n";
  const auto indented = [&](std::string_view line) {
    out += kIndent;
    out += line;
    out += '\n';
  };

  std::size_t number = 0;
  for (const auto& item : items) {
    out += std::to_string(++number) + ". " + std::string(kind_label(item.kind)) + ": " + item.title;
    std::optional<lyrics::Song> song;
    if (item.kind == "song" && !item.missing && item.song_id) {
      // The keys are song ids in decimal text; a song without an entry is fetched with no
      // transposition.
      const auto t = transposes.find(std::to_string(*item.song_id));
      song = lyrics::get_song(songs, *item.song_id, std::nullopt,
                              t == transposes.end() ? std::nullopt : std::optional<std::int64_t>(t->second));
      std::vector<std::string> details;
      if (song->key && !song->key->empty()) details.push_back("key " + *song->key);
      if (song->author && !song->author->empty()) details.push_back(*song->author);
      // Either detail may be absent, so details[0] is the author when the song has no key.
      if (!details.empty()) out += " (" + details[0] + (details.size() > 1 ? ", " + details[1] : "") + ")";
    } else if (item.kind == "bible" || item.kind == "clock" || item.kind == "timer") {
      out += " (" + after_last_dot(item.subtitle) + ")";
    }
    out += '\n';
    if (!include_lyrics) continue;

    if (item.kind == "slide") {
      out += '\n';
      // Kept in a named string because text_lines returns views into it, which the loop below
      // still reads.
      const std::string body = item.body.value_or("");
      for (const auto line : text_lines(body)) indented(line);
      out += '\n';
    } else if (song) {
      out += '\n';
      std::size_t slide_no = 0;
      for (const auto& slide : song->slides) {
        ++slide_no;
        indented(slide.label ? *slide.label : "Slide " + std::to_string(slide_no));
        for (const auto& line : slide.lines) {
          if (!include_chords) {
            if (!is_blank(line.text)) indented(line.text);
            continue;
          }
          const ChordedLine cl = chord_and_word_lines(line);
          if (!cl.chords.empty()) indented(cl.chords);
          indented(cl.words);
        }
        out += '\n';
      }
    }
  }
  // Each block above ends with a blank line; this drops the trailing ones so the text closes with
  // a single line break.
  out = unicode::trim_end(out);
  out += '\n';
  return out;
}

void save_text_file(const std::string& path, const std::string& content) {
  const std::filesystem::path p(path);
  std::string ext = p.extension().string();
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The empty test must come before path[0]. A name that is only ".txt" has no extension for
  // std::filesystem and is refused, while "/a/Notes.TXT" passes.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos ||
      unicode::sanitize_utf8(path) != path || ext != ".txt")
    throw core::CommandError("Choose a place to save a .txt file.");
  files::write_atomic(p, content);
}

}  // namespace events
