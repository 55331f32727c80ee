/*
 * Checks how a song text file is parsed, and then the whole library that is built from such files.
 * The first tests feed short strings to parse_song_file and compare fields and exact error
 * messages. The others share one in-memory database, built once for the suite from
 * tools/songs/library, so they must only read from it. They check that its songs give slides,
 * valid keys and paired transliterations, and that searches find the expected titles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lyrics/chords.h"
#include "lyrics/migrate.h"
#include "lyrics/songs.h"
#include "song_file.h"
#include "util/files.h"

namespace {

using Opt = std::optional<std::string>;

TEST(SongFile, Header) {
  // Header values are trimmed and the blank line before "---" is skipped, while the body is kept
  // as written, final newline included. The second argument is the language used when the header
  // names none.
  const auto s = seed::parse_song_file("title:  Amazing Grace \nauthor: J. N.\nkey: G\n\n---\n#Verse 1\nLa\n", "en");
  EXPECT_EQ(s.title, "Amazing Grace");
  EXPECT_EQ(s.author, "J. N.");
  EXPECT_EQ(s.key, "G");
  EXPECT_EQ(s.lang, "en");
  EXPECT_EQ(s.body, "#Verse 1\nLa\n");
  EXPECT_EQ(seed::parse_song_file("title: T\nlang: ta\n---\nLa", "en").lang, "ta");
  EXPECT_EQ(seed::parse_song_file("title: A: B\n---\n", "en").title, "A: B");  // only the first colon splits
}

TEST(SongFile, Rejects) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"title: T\nkey: G\n", "no \"---\" line after the header"},
      {"author: A\n---\nLa", "no title"},
      {"title: T\ncomposer: X\n---\nLa", "unknown header \"composer\""},
      {"title T\n---\nLa", "header line without \":\": title T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      seed::parse_song_file(c.text, "en");
      // Reached only when nothing was thrown; without it an accepted bad file would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The library that ships: every file builds, and the songs are found the way operators look for them.
struct SeedLibraryTest : ::testing::Test {
  // Static, because the suite's set-up and tear-down are static and the library is built once
  // instead of before each test.
  static inline sql::Db* db = nullptr;
  static void SetUpTestSuite() {
    db = new sql::Db(":memory:");
    seed::build_seed(*db, std::filesystem::path(CANDLEWICK_SOURCE_DIR) / "tools/songs/library");
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  std::vector<std::string> titles(const std::string& q, Opt lang = std::nullopt) {
    std::vector<std::string> out;
    for (const auto& h : lyrics::search_songs(*db, q, lang)) out.push_back(h.title);
    return out;
  }
};

TEST_F(SeedLibraryTest, CountsAndSchema) {
  EXPECT_EQ(db->user_version(), lyrics::kSongsVersion);
  EXPECT_GE(db->scalar_int("SELECT count(*) FROM songs WHERE lang = 'en'"), 40);
  // Counts songs with a "~" in the body, the mark that starts a hand-written transliteration line.
  EXPECT_GE(db->scalar_int("SELECT count(*) FROM songs WHERE lang = 'ml' AND body LIKE '%~%'"), 6);
  EXPECT_GE(db->scalar_int("SELECT count(*) FROM songs WHERE lang = 'ta' AND body LIKE '%~%'"), 6);
  EXPECT_TRUE(db->has_table("book_numbers"));
  EXPECT_EQ(lyrics::song_languages(*db), (std::vector<std::string>{"en", "ml", "ta"}));

  // Every song parses into slides; every stored key is a chord; at least ten songs carry chords.
  int with_chords = 0;
  auto q = db->prepare("SELECT id, title, key FROM songs");
  while (q.step()) {
    SCOPED_TRACE(q.text(1));
    const auto song = lyrics::get_song(*db, q.int64(0), std::nullopt, std::nullopt);
    EXPECT_FALSE(song.slides.empty());
    if (const auto key = q.opt_text(2)) {
      // Runs only for songs that have a key; a null key is allowed.
      EXPECT_TRUE(lyrics::is_chord_token(*key)) << *key;
    }
    bool chords = false;
    for (const auto& s : song.slides)
      for (const auto& l : s.lines)
        for (const auto& seg : l.segments) chords |= seg.chord.has_value();
    with_chords += chords;
    // A transliteration that pairs line by line keeps pairing when the slide is split.
    for (const auto& s : song.slides)
      if (s.translit) {
        // Newlines plus one is the number of Latin lines: "a\nb\nc" has two newlines and so must
        // sit under three lyric lines.
        EXPECT_EQ(std::count(s.translit->begin(), s.translit->end(), '\n') + 1, std::ssize(s.lines));
      }
  }
  EXPECT_GE(with_chords, 10);
}

TEST_F(SeedLibraryTest, FoundByOperatorsWords) {
  // A null lang searches every language. The wanted title may stand anywhere among the hits, so
  // adding songs to the library doesn't break these cases.
  const struct {
    const char* query;
    const char* lang;
    const char* want;  // must be among the hits
  } cases[] = {
      {"amazing gra", nullptr, "Amazing Grace"},
      {"wretch", "en", "Amazing Grace"},
      {"holy trin", nullptr, "Holy, Holy, Holy"},
      {"ഇടയനാകുന്നു", nullptr, "യഹോവ എന്റെ ഇടയൻ (സങ്കീർത്തനം 23)"},
      {"idayanaakunnu", nullptr, "യഹോവ എന്റെ ഇടയൻ (സങ്കീർത്തനം 23)"},
      {"njangalude pithaave", "ml", "സ്വർഗ്ഗസ്ഥനായ ഞങ്ങളുടെ പിതാവേ (കർത്തൃപ്രാർത്ഥന)"},
      {"மேய்ப்பர்", nullptr, "நல்ல மேய்ப்பர்"},
      {"meippar", "ta", "நல்ல மேய்ப்பர்"},
      // A song written without "~" lines, found by the Latin spelling of its words.
      {"sainyangalude yahova", nullptr, "ദൈവം നമ്മുടെ സങ്കേതം (സങ്കീർത്തനം 46)"},
      {"daivam nammude sanketham", "ml", "ദൈവം നമ്മുടെ സങ്കേതം (സങ്കീർത്തനം 46)"},
      {"deivam nammude sangetham", "ml", "ദൈവം നമ്മുടെ സങ്കേതം (സങ്കീർത്തനം 46)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto got = titles(c.query, c.lang ? Opt(c.lang) : std::nullopt);
    EXPECT_NE(std::find(got.begin(), got.end(), c.want), got.end());
  }
  // Here the place matters: a title that starts with the typed words comes first.
  EXPECT_EQ(titles("amazing gra").front(), "Amazing Grace");
}

}  // namespace
