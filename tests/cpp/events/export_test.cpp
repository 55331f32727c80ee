/*
 * Checks the plain-text run sheet, from setting chords over words and naming item kinds to writing
 * the text to disk. ExportTest fills one event with eight items, and its run() exports that event
 * with the wanted lyrics, chords and key changes. Most expected texts are compared whole, so
 * indents and blank lines count as part of the format.
 */
#include "events/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../temp_dir.h"
#include "fixture.h"

using namespace events_test;

namespace {

TEST(ChordAndWordLines, KeepChordsOverTheirWords) {
  // A chord starts at the column of the word it stands before: "Amazing " is 8 characters, so C
  // sits at column 8. When a chord is wider than its words, the words are spread instead: Gsus4
  // takes 5 columns and a space, so C and "men" both move to column 6.
  const struct {
    const char* line;
    const char* chords;
    const char* words;
  } cases[] = {
      {"[G]Amazing [C]grace", "G       C", "Amazing grace"},
      {"[Gsus4]A[C]men", "Gsus4 C", "A     men"},
      {"no chords here", "", "no chords here"},
      {"lead [D]in", "     D", "lead in"},
      {"[G][C]together", "G C", "  together"},
      {"[Em]", "Em", ""},
      {"\u0d2e\u0d3e[D]\u0d28\u0d02", "  D", "\u0d2e\u0d3e\u0d28\u0d02"},  // counted in characters, not bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto out = events::chord_and_word_lines(lyrics::parse_line(c.line));
    EXPECT_EQ(out.chords, c.chords);
    EXPECT_EQ(out.words, c.words);
  }
}

TEST(KindLabel, Table) {
  const std::pair<const char*, const char*> cases[] = {{"song", "Song"},   {"bible", "Bible"}, {"slide", "Text"},
                                                       {"clock", "Clock"}, {"timer", "Timer"}, {"image", "Image"},
                                                       {"video", "Video"}, {"audio", "Audio"}, {"poem", "Item"}};
  // A "slide" is shown as "Text", and a kind that is not known, such as "poem", falls back to
  // "Item".
  for (const auto& [kind, label] : cases) EXPECT_EQ(events::kind_label(kind), label) << kind;
}

// The items cover the cases the output treats differently: songs with and without key and author,
// a Bible passage, a text slide, a timer, a clock and a song that cannot be found.
struct ExportTest : EventsTest {
  std::int64_t ev = 0, grace = 0, plain = 0, authored = 0;
  void SetUp() override {
    ev = event("Sunday Service");
    // A new event is dated today, so a fixed date is written in to keep the expected text the same
    // on any day.
    db.run("UPDATE events SET date = '2024-05-05' WHERE id = ?1", ev);
    // The body has one labelled section and two unlabelled ones. The line holding just two spaces
    // counts as blank and also splits, so the last two become "Slide 2" and "Slide 3".
    grace = song("Amazing Grace", "#Verse 1\n[G]Amazing [C]grace\n\n[D]how sweet\n  \nthe sound", "G", "John Newton");
    plain = song("Plain", "just words");
    authored = song("Authored", "la la", std::nullopt, "Anon");
    add(ev, {{"kind", "song"}, {"song_id", grace}});
    add(ev, {{"kind", "bible"}, {"translations", {"KJV", "WEB"}}, {"book", "JHN"}, {"chapter", 3}, {"verse_start", 16}});
    add(ev, {{"kind", "slide"}, {"body", "Welcome\n\nSit down"}});
    add(ev, {{"kind", "timer"}, {"timer_mode", "down"}, {"duration_secs", 300}});
    add(ev, {{"kind", "song"}, {"song_id", plain}});
    add(ev, {{"kind", "song"}, {"song_id", authored}});
    add(ev, {{"kind", "clock"}, {"clock_format", "12h"}});
    // No song has this id, so the item resolves to the "(song was deleted)" line.
    add(ev, {{"kind", "song"}, {"song_id", 999}});
  }
  // Key changes are given in semitones under the song's id written as text; a song not in the map
  // keeps its own key.
  std::string run(bool lyrics, bool chords, std::map<std::string, std::int64_t> transposes = {}) {
    return events::export_run_sheet_text(db, songs, ev, lyrics, chords, transposes, {});
  }
};

TEST_F(ExportTest, RunSheetOnly) {
  EXPECT_EQ(run(false, false),
            "Sunday Service\n"
            "2024-05-05\n"
            "\n"
            "1. Song: Amazing Grace (key G, John Newton)\n"
            "2. Bible: JHN 3:16 (KJV + WEB)\n"
            "3. Text: Welcome\n"
            "4. Timer: Countdown 5:00 (Countdown 5:00)\n"
            "5. Song: Plain\n"
            "6. Song: Authored (Anon)\n"
            "7. Clock: Clock (12h)\n"
            "8. Song: (song was deleted)\n");
}

TEST_F(ExportTest, WithLyricsAndChosenKey) {
  // Up 2 semitones turns G into A. The key in the heading changes even though the chords
  // themselves are not printed.
  const std::string text = run(true, false, {{std::to_string(grace), 2}});
  // Items with words are followed by an indented block between blank lines, while the others stay
  // on consecutive lines. The empty line inside the slide's text keeps its four-space indent, but
  // the lines between blocks are truly empty.
  EXPECT_EQ(text,
            "Sunday Service\n"
            "2024-05-05\n"
            "\n"
            "1. Song: Amazing Grace (key A, John Newton)\n"
            "\n"
            "    Verse 1\n"
            "    Amazing grace\n"
            "\n"
            "    Slide 2\n"
            "    how sweet\n"
            "\n"
            "    Slide 3\n"
            "    the sound\n"
            "\n"
            "2. Bible: JHN 3:16 (KJV + WEB)\n"
            "3. Text: Welcome\n"
            "\n"
            "    Welcome\n"
            "    \n"
            "    Sit down\n"
            "\n"
            "4. Timer: Countdown 5:00 (Countdown 5:00)\n"
            "5. Song: Plain\n"
            "\n"
            "    Slide 1\n"
            "    just words\n"
            "\n"
            "6. Song: Authored (Anon)\n"
            "\n"
            "    Slide 1\n"
            "    la la\n"
            "\n"
            "7. Clock: Clock (12h)\n"
            "8. Song: (song was deleted)\n");
}

TEST_F(ExportTest, WithChordsTransposed) {
  // The same shift applies to each chord: C becomes G, and the D over "how sweet" becomes A.
  const std::string text = run(true, true, {{std::to_string(grace), -5}});  // G down 5 = D
  EXPECT_NE(text.find("1. Song: Amazing Grace (key D, John Newton)\n"
                      "\n"
                      "    Verse 1\n"
                      "    D       G\n"
                      "    Amazing grace\n"
                      "\n"
                      "    Slide 2\n"
                      "    A\n"
                      "    how sweet\n"),
            std::string::npos)
      << text;
  // A line without chords gives only its word line.
  EXPECT_NE(text.find("    Slide 1\n    just words\n"), std::string::npos) << text;
}

TEST_F(ExportTest, EndsWithExactlyOneLineBreak) {
  // Removes the eight items from SetUp so that an item with a text block comes last. The blank
  // line that would follow the block elsewhere must not appear at the end.
  db.exec("DELETE FROM event_items");
  add(ev, {{"kind", "slide"}, {"body", "Last words"}});
  const std::string text = run(true, false);
  EXPECT_EQ(text, "Sunday Service\n2024-05-05\n\n1. Text: Last words\n\n    Last words\n");
}

TEST_F(ExportTest, UndatedEventAndEmptyRunSheet) {
  const auto bare = event("Bare");
  db.run("UPDATE events SET date = NULL WHERE id = ?1", bare);
  // Without a date there is no date line, and without items there is no blank line after the
  // heading, even with lyrics and chords asked for.
  EXPECT_EQ(events::export_run_sheet_text(db, songs, bare, true, true, {}, {}), "Bare\n");
  add(bare, {{"kind", "clock"}});
  EXPECT_EQ(events::export_run_sheet_text(db, songs, bare, false, false, {}, {}), "Bare\n\n1. Clock: Clock (24h)\n");
}

TEST_F(ExportTest, MissingEventIsTheNoSuchRowError) {
  // The export passes on the database layer's own "no rows" message, not the "Event not found"
  // that copy_event gives.
  EXPECT_EQ(error_of([&] { events::export_run_sheet_text(db, songs, 999, true, true, {}, {}); }), sql::kNoRows);
}

TEST(SaveTextFile, PathsAndWrites) {
  namespace fs = std::filesystem;
  const cw_test::TempDir tmp("cw-export");
  const fs::path& dir = tmp.path();
  // The ending is matched without regard to case, but it needs a dot and a name before it, so
  // "txt" and ".txt" are refused. So are a relative path and a name that is not valid UTF-8. A
  // missing folder passes these checks and fails at the write, with the system's message.
  const struct {
    std::string path;
    const char* error;  // "" when written
  } cases[] = {
      {(dir / "sheet.txt").string(), ""},
      {(dir / "SHEET2.TXT").string(), ""},
      {"relative.txt", "Choose a place to save a .txt file."},
      {(dir / "sheet.md").string(), "Choose a place to save a .txt file."},
      {(dir / "txt").string(), "Choose a place to save a .txt file."},
      {(dir / ".txt").string(), "Choose a place to save a .txt file."},
      {(dir / "bad\xff.txt").string(), "Choose a place to save a .txt file."},
      {(dir / "missing" / "x.txt").string(), "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of([&] { events::save_text_file(c.path, "one\ntwo\n"); }), c.error);
    if (!*c.error) {
      EXPECT_EQ(files::read_all(c.path), "one\ntwo\n");
    }
  }
  // Saving over an existing file replaces its whole content.
  events::save_text_file((dir / "sheet.txt").string(), "replaced");
  EXPECT_EQ(files::read_all(dir / "sheet.txt"), "replaced");
  // Nothing but the two files: no temporary file left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

}  // namespace
