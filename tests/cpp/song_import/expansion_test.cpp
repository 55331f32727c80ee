// Song files of a few kilobytes that ask for far more lyrics than they hold: a long stanza
// repeated by a verse order, {chorus} or a presentation, and a chord far to the right over
// many lines. Each is read in a child process under an address-space limit, so a reader
// that builds the whole expansion before measuring it fails here as out of memory.
#include <gtest/gtest.h>

#include <string>

#include "../limited_child.h"
#include "core/errors.h"
#include "song_import/song_file.h"

namespace song_import {
namespace {

// About 10 KB of lyrics in 100 lines.
std::string long_stanza(const std::string& line_start = "") {
  std::string out;
  for (int i = 0; i < 100; ++i) out += line_start + "Line " + std::to_string(i) + " " + std::string(90, 'a') + "\n";
  return out;
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string openlyrics(int repeats) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="http://openlyrics.info/namespace/2009/song" version="0.9">
  <properties><titles><title>Again</title></titles><verseOrder>)" +
         repeated("v1 ", repeats) + R"(</verseOrder></properties>
  <lyrics><verse name="v1"><lines>)" +
         [] {
           std::string lines = long_stanza();
           std::string out;
           for (const char c : lines) out += c == '\n' ? std::string("<br/>") : std::string(1, c);
           return out;
         }() +
         "</lines></verse></lyrics>\n</song>";
}

std::string chordpro(int repeats) {
  return "{title: Again}\n{soc}\n" + long_stanza() + "{eoc}\n" + repeated("{chorus}\n", repeats);
}

std::string opensong_presentation(int repeats) {
  return "<song><title>Again</title><presentation>" + repeated("C ", repeats) + "</presentation><lyrics>[C]\n" +
         long_stanza(" ") + "</lyrics></song>";
}

// One chord line whose chord sits at column 10,240 serves every numbered line under it,
// and each of those lines is padded out to that column.
std::string opensong_far_chord(int lines) {
  return "<song><title>Again</title><lyrics>[V]\n." + std::string(10240, ' ') + "C\n" + repeated("1a\n", lines) +
         "</lyrics></song>";
}

// A chord line of `chords` chords over one lyric line.
std::string opensong_many_chords(int chords) {
  return "<song><title>Again</title><lyrics>[V]\n." + repeated("C ", chords) + "\n a\n</lyrics></song>";
}

// The reader's answer: how many times `marker` is in the body, or the message it refused with.
std::string read_in_child(const std::string& name, const std::string& bytes, const std::string& marker) {
  // Each takes milliseconds; the CPU limit turns a reader gone quadratic into a failure.
  const limited_child::Outcome got = limited_child::run([&] {
    try {
      const std::string body = read_song_file(name, bytes).body;
      std::size_t n = 0;
      for (std::size_t at = 0; (at = body.find(marker, at)) != std::string::npos; at += marker.size()) ++n;
      return "sung " + std::to_string(n) + " times";
    } catch (const core::CommandError& e) {
      return std::string(e.what());
    }
  }, {.cpu_seconds = 5});
  return got.finished ? got.text : "did not finish: " + got.text;
}

TEST(SongExpansion, RepeatsPastTheLyricsLimitAreRefusedWhileExpanding) {
  const struct {
    const char* name;
    const char* file_name;
    std::string bytes;
    std::string want;
    std::string marker = "Line 0 ";  // counted in a body that is read
  } cases[] = {
      {"OpenLyrics verse order", "song.xml", openlyrics(30000),
       "The OpenLyrics file's lyrics are too long (at most 1 MB)."},
      {"ChordPro {chorus}", "song.cho", chordpro(30000), "The ChordPro file's lyrics are too long (at most 1 MB)."},
      {"OpenSong presentation", "Song", opensong_presentation(30000),
       "The OpenSong file's lyrics are too long (at most 1 MB)."},
      {"OpenSong chord far to the right", "Song", opensong_far_chord(30000),
       "The OpenSong file's lyrics are too long (at most 1 MB)."},
      // Repeats that stay under the limit are sung as written.
      {"OpenLyrics verse order that fits", "song.xml", openlyrics(90), "sung 90 times"},
      {"ChordPro {chorus} that fits", "song.cho", chordpro(90), "sung 91 times"},  // and the chorus itself
      {"OpenSong presentation that fits", "Song", opensong_presentation(90), "sung 90 times"},
      {"OpenSong far chord that fits", "Song", opensong_far_chord(90), "sung 90 times", "[C]"},
      // Each chord placed once, without moving the rest of the line each time: a line of
      // chords that fits is read, one past the limit refused, both at once.
      {"OpenSong line of many chords", "Song", opensong_many_chords(200000), "sung 200000 times", "[C]"},
      {"OpenSong line of too many chords", "Song", opensong_many_chords(500000),
       "The OpenSong file's lyrics are too long (at most 1 MB)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.bytes.size(), 1024u * 1024u);  // each is a file the importer reads
    EXPECT_EQ(read_in_child(c.file_name, c.bytes, c.marker), c.want);
  }
}

}  // namespace
}  // namespace song_import
