#pragma once
// The properties the song-body fuzz target checks, shared with the regression test that
// runs every kept input (tests/fixtures/lyrics/regressions/song_body/) through them. The
// first byte chooses what the rest is: a body as stored, or editor cards for compose_body
// (cards separated by 0x1E, a card's label, key, lyrics and transliteration by 0x1F).
// A broken property aborts.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "lyrics/body.h"
#include "util/unicode.h"

namespace fuzz_checks {

inline std::vector<std::string_view> split_on(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

inline std::vector<lyrics::StanzaInput> cards_from(std::string_view bytes) {
  std::vector<lyrics::StanzaInput> cards;
  for (const std::string_view card : split_on(bytes, '\x1e')) {
    const auto f = split_on(card, '\x1f');
    lyrics::StanzaInput st;
    if (f.size() > 0 && !f[0].empty()) st.label = std::string(f[0]);
    if (f.size() > 1 && !f[1].empty()) st.key = std::string(f[1]);
    if (f.size() > 2) st.lyrics = std::string(f[2]);
    if (f.size() > 3) st.translit = std::string(f[3]);
    cards.push_back(std::move(st));
  }
  return cards;
}

// Every slide's lines are its chord segments joined, and split_slides only cuts slides
// into parts of at most n lines that together hold the same lines in the same order.
inline void check_slides(const std::vector<lyrics::Slide>& slides, std::size_t max_lines) {
  std::vector<lyrics::Line> all;
  for (const auto& s : slides) {
    for (const auto& line : s.lines) {
      std::string joined;
      for (const auto& seg : line.segments) joined += seg.text;
      if (joined != line.text) std::abort();
      all.push_back(line);
    }
  }
  const auto parts = lyrics::split_slides(slides, max_lines);
  std::vector<lyrics::Line> again;
  for (const auto& p : parts) {
    if (max_lines > 0 && p.lines.size() > max_lines) std::abort();
    again.insert(again.end(), p.lines.begin(), p.lines.end());
  }
  if (again != all) std::abort();
}

inline void check_song_body(std::string_view input) {
  if (input.empty()) return;
  const unsigned char mode = static_cast<unsigned char>(input[0]);
  const std::string_view bytes = input.substr(1);
  if (mode & 1) {
    const auto cards = cards_from(bytes);
    std::size_t with_lyrics = 0;
    for (const auto& c : cards)
      if (unicode::trim(c.lyrics).size() > 0) ++with_lyrics;
    const std::string body = lyrics::compose_body(cards);
    // Cards without lyrics make nothing; the others each make one block.
    if (body.empty() != (with_lyrics == 0)) std::abort();
    if (body.find("\n\n\n") != std::string::npos) std::abort();
    check_slides(lyrics::parse_body(body), mode >> 1 & 7);
    (void)lyrics::search_text(body);
    return;
  }
  const auto slides = lyrics::parse_body(bytes);
  check_slides(slides, mode >> 1 & 7);
  (void)lyrics::search_text(bytes);
  try {
    const auto preview = lyrics::preview_slides(std::string(bytes));
    if (bytes.size() > lyrics::kMaxBodyBytes) std::abort();
    (void)ordered_json(preview).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  } catch (const core::CommandError&) {
    if (bytes.size() <= lyrics::kMaxBodyBytes) std::abort();
  }
}

}  // namespace fuzz_checks
