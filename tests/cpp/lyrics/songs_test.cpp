/*
 * Exercises the song library against an in-memory SQLite database: songs are validated, cleaned
 * and stored, read back as slides, and searched. The fixture gives each test its own empty
 * library, made in the oldest layout and brought up to date by the migration, so tests share no
 * rows. Most tests add a few songs and compare the titles a query returns. Search order is also
 * checked at scale, against a slower second implementation written in the test over a plain
 * full-text table. Later tests cover re-deriving the Latin search text, transposing, splitting
 * slides and the JSON shape.
 */
#include "lyrics/songs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "lyrics/migrate.h"
#include "indic/fts_query.h"
#include "indic/indic.h"
#include "indic/translit.h"
#include "util/unicode.h"

namespace lyrics {
namespace {

using Opt = std::optional<std::string>;
constexpr std::nullopt_t kNull = std::nullopt;

// A library as the oldest seed files have it, brought up by the real ladder.
struct SongsDbTest : ::testing::Test {
  sql::Db db{":memory:"};
  void SetUp() override {
    // The first layout has to exist before the migration, which then climbs from it to the current
    // version.
    lyrics::create_first_songs_layout(db);
    lyrics::migrate_songs(db);
  }

  // SongInput is filled by position: title, language, body, cards, author, key. Cards and author
  // are left empty here, so the body text is what gets stored.
  std::int64_t add(std::string title, std::string body, std::string lang = "en", Opt key = kNull) {
    return create_song(db, SongInput{std::move(title), std::move(lang), std::move(body), kNull, kNull, std::move(key)});
  }

  // Keeps the order that the search returns, so a comparison with this list checks the ranking
  // too, unless the test sorts it first.
  std::vector<std::string> titles(const std::string& query, Opt lang = kNull) {
    std::vector<std::string> out;
    for (const SongHit& h : search_songs(db, query, lang)) out.push_back(h.title);
    return out;
  }

  std::int64_t count(const std::string& sql, std::int64_t id) { return db.scalar_int(sql, id); }
};

// Turns a refusal into its message so that tables can compare plain strings. Only CommandError is
// caught; a database error passes through and fails the test.
std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const core::CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

// The rows also fix the order of the checks: title, then lyrics, then language. A song with all
// three blank reports the title, and one with a title but no lyrics or language reports the
// lyrics. When cards are given they decide whether there are lyrics, so the body "ignored" doesn't
// save a song whose only card is blank.
TEST_F(SongsDbTest, CreateRejectsBadInput) {
  const struct {
    const char* name;
    SongInput in;
    const char* want;
  } cases[] = {
      {"blank title", {"  ", "en", "La", kNull, kNull, kNull}, "Title is required"},
      {"title checked first", {"", "", "", kNull, kNull, kNull}, "Title is required"},
      {"blank lyrics", {"Song", "en", " \r\n\t\n ", kNull, kNull, kNull}, "Lyrics are required"},
      {"lyrics checked before language", {"Song", "", "", kNull, kNull, kNull}, "Lyrics are required"},
      {"only blank card", {"Song", "en", "ignored", std::vector<StanzaInput>{{"Verse", kNull, "  \n ", kNull}},
                           kNull, kNull}, "Lyrics are required"},
      {"one letter", {"Song", "e", "La", kNull, kNull, kNull}, "Choose a language"},
      {"underscore", {"Song", "en_GB", "La", kNull, kNull, kNull}, "Choose a language"},
      {"nine letters", {"Song", "abcdefghi", "La", kNull, kNull, kNull}, "Choose a language"},
      {"not ASCII", {"Song", "മല", "La", kNull, kNull, kNull}, "Choose a language"},
      {"digit", {"Song", "en1", "La", kNull, kNull, kNull}, "Choose a language"},
      {"empty", {"Song", "", "La", kNull, kNull, kNull}, "Choose a language"},
  };
  // A stored song for the update half of each case; the checks after the loop show that no refused
  // call added a row or touched this one.
  const std::int64_t existing = add("Kept", "Kept body");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of([&] { create_song(db, c.in); }), c.want);
    EXPECT_EQ(error_of([&] { update_song(db, existing, c.in); }), c.want);
  }
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM songs"), 1);
  EXPECT_EQ(db.scalar_text("SELECT body FROM songs WHERE id = ?1", existing), "Kept body");
}

TEST_F(SongsDbTest, LyricsOverOneMegabyteAreRefused) {
  // Two of these hold exactly the limit in lyrics alone. The header lines and the blank line
  // between the cards push the composed body over it, so the size must be measured after
  // composing.
  const StanzaInput half{"Verse", kNull, std::string(kMaxBodyBytes / 2, 'a'), kNull};
  const struct {
    const char* name;
    SongInput in;
    std::string want;
  } cases[] = {
      {"body at the limit", {"Song", "en", std::string(kMaxBodyBytes, 'a'), kNull, kNull, kNull}, ""},
      {"one byte more", {"Song", "en", std::string(kMaxBodyBytes + 1, 'a'), kNull, kNull, kNull},
       "Lyrics are too long (at most 1 MB)."},
      {"cards that make a longer body", {"Song", "en", "", std::vector<StanzaInput>{half, half}, kNull, kNull},
       "Lyrics are too long (at most 1 MB)."},
  };
  const std::int64_t existing = add("Kept", "Kept body");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty want stands for a case that is accepted.
    EXPECT_EQ(error_of([&] { create_song(db, c.in); }), c.want.empty() ? "(no error)" : c.want);
    EXPECT_EQ(error_of([&] { update_song(db, existing, c.in); }), c.want.empty() ? "(no error)" : c.want);
  }
  // The song added above plus the one created at the limit; the two refused cases add none.
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM songs"), 2);
  // The first case replaced this song's body with one at the limit, and the refused updates after
  // it left that in place. The text is plain "a", so characters and bytes count the same.
  EXPECT_EQ(db.scalar_int("SELECT length(body) FROM songs WHERE id = ?1", existing),
            static_cast<std::int64_t>(kMaxBodyBytes));
}

TEST_F(SongsDbTest, SongInputFromJson) {
  // What the editor sends; absent fields read as empty so the operator gets the usual message.
  const auto in = json::parse(R"({"title":"T","lang":"en","stanzas":null,"author":null})").get<SongInput>();
  // An absent body reads as empty text, and a null stanzas as no cards at all, which is different
  // from an empty list of cards.
  EXPECT_EQ(in.body, "");
  EXPECT_FALSE(in.stanzas);
  // The missing title also reads as empty and so meets the ordinary title check instead of a JSON
  // error.
  EXPECT_EQ(error_of([&] { create_song(db, json::parse(R"({"lang":"en","body":"x"})").get<SongInput>()); }),
            "Title is required");
  const auto cards = json::parse(R"({"title":"T","lang":"en","stanzas":[{"label":"Verse","key":null,"lyrics":"A"}]})")
                         .get<SongInput>();
  ASSERT_TRUE(cards.stanzas);
  EXPECT_EQ(cards.stanzas->size(), 1u);
}

// The licence number and the copyright line: stored cleaned (trimmed, one line, NFC, blank
// as none), answered by get_song, replaced or cleared by update_song, and held to a size.
TEST_F(SongsDbTest, CcliNumberAndCopyrightGoInAndOut) {
  // Builds a valid song in which only the two rights fields vary, so any refusal comes from them.
  const auto with = [](Opt ccli, Opt copyright) {
    SongInput in{"Rights", "en", "La la", kNull, kNull, kNull};
    in.ccli = std::move(ccli);
    in.copyright = std::move(copyright);
    return in;
  };
  const struct {
    const char* name;
    Opt ccli, copyright;
    Opt want_ccli, want_copyright;
    std::string error;
  } cases[] = {
      {"as typed", "22025", "Public domain", "22025", "Public domain", ""},
      {"digits kept as written, lines joined", " 0012 345 ", "\u00a9 1990\n  Cafe\u0301  Music ", "0012 345",
       "\u00a9 1990 Caf\u00e9 Music", ""},
      {"blank is none", " \t", "  ", kNull, kNull, ""},
      {"absent is none", kNull, kNull, kNull, kNull, ""},
      {"Malayalam copyright", "7001", "\u00a9 \u0d2e\u0d32\u0d2f\u0d3e\u0d33\u0d02", "7001",
       "\u00a9 \u0d2e\u0d32\u0d2f\u0d3e\u0d33\u0d02", ""},
      {"number too long", std::string(33, '1'), kNull, kNull, kNull, "The CCLI number is too long (at most 32 characters)."},
      {"copyright too long", kNull, std::string(1001, 'c'), kNull, kNull,
       "The copyright text is too long (at most 1,000 characters)."},
  };
  // Starts with the number "1", which the refused cases below expect to find unchanged.
  const std::int64_t existing = create_song(db, with("1", "Old"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.error.empty()) {
      EXPECT_EQ(error_of([&] { create_song(db, with(c.ccli, c.copyright)); }), c.error);
      EXPECT_EQ(error_of([&] { update_song(db, existing, with(c.ccli, c.copyright)); }), c.error);
      EXPECT_EQ(get_song(db, existing, kNull, kNull).ccli, Opt("1")) << "refused update changed nothing";
      continue;
    }
    const Song created = get_song(db, create_song(db, with(c.ccli, c.copyright)), kNull, kNull);
    EXPECT_EQ(created.ccli, c.want_ccli);
    EXPECT_EQ(created.copyright, c.want_copyright);
    // Goes over a song that has both fields set, so the blank and absent rows show that an update
    // clears old values instead of keeping them.
    update_song(db, existing, with(c.ccli, c.copyright));
    const Song updated = get_song(db, existing, kNull, kNull);
    EXPECT_EQ(updated.ccli, c.want_ccli);
    EXPECT_EQ(updated.copyright, c.want_copyright);
    // Puts the starting values back. Otherwise a refused case that follows an accepted one would
    // find that one's number instead of "1".
    update_song(db, existing, with("1", "Old"));
  }
  // The editor's JSON, and get_song's answer with both fields (null when none).
  const auto in = json::parse(R"({"title":"J","lang":"en","body":"x","ccli":"123","copyright":"C"})").get<SongInput>();
  EXPECT_EQ(in.ccli, Opt("123"));
  EXPECT_EQ(in.copyright, Opt("C"));
  const ordered_json answer = get_song(db, create_song(db, with(kNull, "Mine")), kNull, kNull);
  // A field without a value is present as null, not left out of the answer.
  EXPECT_TRUE(answer.at("ccli").is_null());
  EXPECT_EQ(answer.at("copyright"), "Mine");
}

TEST_F(SongsDbTest, CreateCleansWhatItStores) {
  // Each field has its own flaw: a decomposed letter and outer blanks in the title, a capital in
  // the language, \r\n line ends and blank lines around the body, an author of blanks only, and a
  // key with spaces.
  const std::int64_t id = create_song(
      db, {"  Cafe\u0301 Song \n", " English ", "\r\n  Line one  \r\nLine two\r\n\r\n", kNull, " \t ", "  G "});
  auto q = db.prepare("SELECT title, lang, body, author, key, search_text, updated_at FROM songs WHERE id = ?1");
  q.bind(1, id);
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.text(0), "Caf\u00e9 Song");
  EXPECT_EQ(q.text(1), "english");
  EXPECT_EQ(q.text(2), "Line one  \nLine two");  // the whole body is trimmed, not each line
  // An author of blanks is stored as NULL, not as empty text.
  EXPECT_TRUE(q.is_null(3));
  EXPECT_EQ(q.text(4), "G");
  // Unlike the body, the search text has each line trimmed, so the two spaces after "Line one" are
  // gone.
  EXPECT_EQ(q.text(5), "Line one\nLine two");
  EXPECT_FALSE(q.is_null(6));

  // Cards replace the body text.
  const std::int64_t from_cards =
      create_song(db, {"Cards", "ta", "ignored", std::vector<StanzaInput>{{"verse", kNull, "A", "~ a"}, {"Chorus", "c", "B", kNull}},
                       "Author", kNull});
  // Composing gives the card "verse" a capital and the number 1, leaves the single Chorus without
  // a number, writes its key as @c and puts a blank line between cards. The search text then drops
  // the headers and the "~" mark but keeps the Latin words.
  EXPECT_EQ(db.scalar_text("SELECT body FROM songs WHERE id = ?1", from_cards), "#Verse 1\nA\n~ a\n\n#Chorus @c\nB");
  EXPECT_EQ(db.scalar_text("SELECT search_text FROM songs WHERE id = ?1", from_cards), "A\na\n\nB");
  // The body sent along with cards is neither stored nor indexed.
  EXPECT_EQ(titles("ignored"), std::vector<std::string>{});
}

TEST_F(SongsDbTest, UpdateRewritesRowAndIndex) {
  const std::int64_t id = add("Old title", "Old words");
  update_song(db, id, {"New title", "ML", "Fresh words\r\n~ puthiya", kNull, "Someone", kNull});
  const Song s = get_song(db, id, kNull, kNull);
  EXPECT_EQ(s.title, "New title");
  EXPECT_EQ(s.lang, "ml");
  EXPECT_EQ(s.body, "Fresh words\n~ puthiya");
  EXPECT_EQ(s.author, "Someone");
  // The old words must leave the index as the new ones enter; a leftover entry would still find
  // the song by its former title.
  EXPECT_EQ(titles("old"), std::vector<std::string>{});
  EXPECT_EQ(titles("fresh"), std::vector<std::string>{"New title"});
  EXPECT_EQ(titles("puthiya"), std::vector<std::string>{"New title"});

  update_song(db, id + 100, {"Ghost", "en", "Nothing", kNull, kNull, kNull});  // no such song: no error, no row
  EXPECT_EQ(db.scalar_int("SELECT count(*) FROM songs"), 1);
}

TEST_F(SongsDbTest, DeleteRemovesBookNumbersAndIndexEntry) {
  const std::int64_t gone = add("Amazing Grace", "How sweet the sound");
  const std::int64_t kept = add("Grace Alone", "Sweet");
  // ?1 is used twice, so this writes two book numbers for the song to be deleted and one for the
  // song that stays.
  db.run("INSERT INTO book_numbers (song_id, book, number) VALUES (?1, 'H', 1), (?1, 'S', 2), (?2, 'H', 3)", gone, kept);
  delete_song(db, gone);
  EXPECT_EQ(count("SELECT count(*) FROM book_numbers WHERE song_id = ?1", gone), 0);
  EXPECT_EQ(count("SELECT count(*) FROM book_numbers WHERE song_id = ?1", kept), 1);
  EXPECT_EQ(titles("sweet"), std::vector<std::string>{"Grace Alone"});
  EXPECT_EQ(titles("amazing"), std::vector<std::string>{});
  // Deleting a song that is already gone, or an id that never existed, is not an error.
  EXPECT_NO_THROW(delete_song(db, gone));
  EXPECT_NO_THROW(delete_song(db, 999));
}

TEST_F(SongsDbTest, Languages) {
  EXPECT_EQ(song_languages(db), std::vector<std::string>{});
  add("A", "x", "ta");
  add("B", "x", "en");
  add("C", "x", "ml");
  add("D", "x", "en");
  // Each language comes once, in alphabetical order, whatever the order in which songs were added;
  // "en" has two songs here.
  EXPECT_EQ(song_languages(db), (std::vector<std::string>{"en", "ml", "ta"}));
}

TEST_F(SongsDbTest, SearchWordsAndPrefix) {
  add("Amazing Grace", "How sweet the sound\nThat saved a wretch like me");
  add("Holy, Holy, Holy", "Lord God Almighty\nEarly in the morning");
  add("Well-known tune", "Grace and peace");
  // Every word but the last must match a whole word, and the last may be the start of one. So
  // "grace amaz" finds Amazing Grace while "gra amazing" finds nothing, since no song has the word
  // "gra". Word order and case don't matter, and the words may be spread over title and lyrics.
  const struct {
    const char* query;
    std::vector<std::string> want;
  } cases[] = {
      {"gra", {"Amazing Grace", "Well-known tune"}},
      {"grace amaz", {"Amazing Grace"}},
      {"amazing gra", {"Amazing Grace"}},
      {"gra amazing", {}},
      {"  WRETCH  ", {"Amazing Grace"}},
      {"Grace AND", {"Well-known tune"}},   // AND is a word here
      {"well-known", {"Well-known tune"}},  // the hyphen is not an operator
      {"holy lord", {"Holy, Holy, Holy"}},
      {"lord holy", {"Holy, Holy, Holy"}},
      {"saved wretch", {"Amazing Grace"}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto got = titles(c.query);
    // Sorted only where several songs match, because this test is about which songs are found, not
    // their rank.
    if (c.want.size() > 1) std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
}

// Typed text must not be read as full-text query syntax. The list holds quotes, operators, column
// filters, brackets, control bytes, invalid UTF-8 and very long input; any of them reaching the
// query parser raw could end in a syntax error, which would surface here as an exception.
TEST_F(SongsDbTest, HostileQueriesAreSearchedLiterally) {
  add("Amazing Grace", "How sweet the sound");
  const std::string long_word(10000, 'a');
  std::string long_words;
  // Each of the 2,000 words carries a quote, so the quoting is exercised at length as well as the
  // word count.
  for (int i = 0; i < 2000; ++i) long_words += "x\" ";
  const std::string queries[] = {"\"", "\"\"", "a\"b", "amazing\"", "-", "-grace", "amazing -grace", "*", "gra*",
                                 "AND", "OR", "NOT", "NOT grace", "amazing AND", "NEAR(amazing grace)", "NEAR",
                                 "(", ")", "(amazing", "title:amazing", "{title}: amazing", "^amazing", "+", ":",
                                 "amazing\0grace", "\x01\x02", "\xff\xfe", long_word, long_words,
                                 std::string(10000, '"'), std::string(10000, '(')};
  for (const std::string& q : queries) {
    // Shortened so that a failure doesn't print ten thousand characters.
    SCOPED_TRACE(q.substr(0, 40));
    EXPECT_NO_THROW(search_songs(db, q, kNull));
  }
  EXPECT_EQ(titles("amazing\""), std::vector<std::string>{"Amazing Grace"});
  EXPECT_EQ(titles("(amazing"), std::vector<std::string>{"Amazing Grace"});
  // The length 13 (7 + 1 + 5) keeps the NUL byte inside the string; built from the literal alone
  // it would end at "amazing".
  EXPECT_EQ(titles(std::string("amazing\0grace", 13)), std::vector<std::string>{"Amazing Grace"});
}

// Repeating a word must not change what is found, with one exception that the cases show: a repeat
// of the last word makes it count both as a whole word and as a prefix. "holy" alone also finds
// Holyland, while "holy holy holy" doesn't.
TEST_F(SongsDbTest, WordsTypedAgainFindWhatTheyFindOnce) {
  add("Holy, Holy, Holy", "Lord God Almighty");
  add("Holy Ground", "We are standing on holy ground");
  add("Holyland", "Walk the holyland road");
  add("Amazing Grace", "How sweet the sound");
  using Titles = std::vector<std::string>;
  const struct {
    std::string query;
    Titles want;
  } cases[] = {
      // The exact word still narrows the prefix: "holyland" has no word "holy".
      {"holy holy holy", {"Holy Ground", "Holy, Holy, Holy"}},
      {"holy", {"Holy Ground", "Holy, Holy, Holy", "Holyland"}},
      {"holy holy ground", {"Holy Ground"}},
      {"the the the sound", {"Amazing Grace"}},
      {"grace amazing grace amazing", {"Amazing Grace"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto got = titles(c.query);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
}

TEST(FtsQuery, QuotingRule) {
  const struct {
    std::string typed;
    // Each word is put in double quotes, a quote inside it is doubled, and the last word gets a *
    // after its closing quote. The typed word "hi" with its quotes thus ends up with three quotes
    // on each side. Splitting also takes U+00A0 and U+2003 as blanks, letters are composed first,
    // and input without words gives no expression at all.
    Opt want;
  } cases[] = {
      {"amazing gra", "\"amazing\" \"gra\"*"},
      {"  a\u00a0\tb  ", "\"a\" \"b\"*"},
      {"say \"hi\"", "\"say\" \"\"\"hi\"\"\"*"},
      {"NEAR(a", "\"NEAR(a\"*"},
      {"", kNull},
      {" \u2003\n", kNull},
      {"e\u0301", "\"\u00e9\"*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(fts_query(c.typed), c.want);
  }
}

TEST_F(SongsDbTest, BlankQueryListsByTitle) {
  add("zeta", "x", "ml");
  add("Alpha", "x", "ml");
  add("Beta", "x", "en");
  add("Zeta", "x", "ml");
  // Titles sort by byte value, so capitals come before small letters and "Zeta" stands before
  // "zeta".
  EXPECT_EQ(titles("  ", std::string("ml")), (std::vector<std::string>{"Alpha", "Zeta", "zeta"}));
  EXPECT_EQ(titles("", kNull), (std::vector<std::string>{"Alpha", "Beta", "Zeta", "zeta"}));
  // An empty language means no filter, the same as none given.
  EXPECT_EQ(titles("", std::string("")), (std::vector<std::string>{"Alpha", "Beta", "Zeta", "zeta"}));
  EXPECT_EQ(titles("x", std::string("en")), std::vector<std::string>{"Beta"});
  EXPECT_EQ(titles("", std::string("ta")), std::vector<std::string>{});
}

// The search statements read titles through an index and short last words through prefix
// indexes; whatever they read, the answer must be what the plain statements over a plain
// full-text table give: the same songs in the same order. The order is the plain ranking
// with the title starts lifted to the front; a query with more matches than are ranked
// answers its title starts, then its other title matches, each in title order, then the
// rest in id order.
TEST_F(SongsDbTest, SearchAnswersAsThePlainStatementsDo) {
  // Several words share their first letters ("lord", "love", "light", "land"; "holy", "holiness"),
  // so that short prefixes such as "l" and "ho" match many songs.
  const std::vector<std::string> words = {"lord", "grace", "holy", "spirit", "the", "love", "light", "lamb",
                                          "amazing", "shepherd", "യേശു", "കർത്താവ്", "ദൈവം", "இயேசு",
                                          "கர்த்தர்", "karthavu", "yesu", "land", "lift", "holiness"};
  // A fixed seed gives the same number sequence on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const auto line = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + words[rng() % words.size()];
    return out;
  };
  // "en" is listed twice, so about half of the songs are English.
  const char* langs[] = {"en", "en", "ml", "ta"};
  for (int i = 0; i < 1500; ++i) {
    std::string body;
    for (int l = 0, n = 1 + rng() % 6; l < n; ++l) body += line(1 + rng() % 7) + "\n";
    // Repeated titles make ties in title order; repeated bodies make ties in rank.
    add(i % 7 == 0 ? "Same title" : line(1 + rng() % 3), i % 11 == 0 ? "lord of the land" : body, langs[rng() % 4]);
  }
  // The reference index: same columns and tokenizer, but no prefix indexes. It reads its content
  // from the songs table and no trigger keeps it up to date, so the rebuild has to run after all
  // the songs are added.
  db.exec("CREATE VIRTUAL TABLE plain_fts USING fts5(title, search_text, search_latin, content='songs', content_rowid='id', "
          "tokenize=\"" + indic::indic_tokenize_option() + "\"); INSERT INTO plain_fts (plain_fts) VALUES ('rebuild');");
  struct Row {
    std::int64_t id;
    std::string title;
  };
  // Runs a match over the reference index, with a language filter only when one is given. The
  // order text goes into the statement as it is, so pass only fixed clauses.
  const auto rows = [&](const std::string& match, const Opt& lang, const char* order) {
    std::string sql = "SELECT s.id, s.title FROM plain_fts JOIN songs s ON s.id = plain_fts.rowid WHERE plain_fts MATCH ?1";
    if (lang) sql += " AND s.lang = ?2";
    auto q = db.prepare(sql + " ORDER BY " + order);
    q.bind(1, match);
    if (lang) q.bind(2, *lang);
    std::vector<Row> out;
    while (q.step()) out.push_back({q.int64(0), q.text(1)});
    return out;
  };
  // Works out the expected answer the long way: it fetches whole result lists and does the
  // lifting, cutting and removal of repeats in C++. A change to the rules of search_songs_within
  // has to be made here too.
  const auto plain = [&](const std::string& query, const Opt& any_lang, const SearchLimits& limits) {
    const Opt lang = any_lang && !any_lang->empty() ? any_lang : kNull;
    std::vector<std::int64_t> ids;
    // No expression means a query without words, which lists songs by title and then id, up to the
    // hit limit.
    const auto match = song_match_expression(query);
    if (!match) {
      auto q = db.prepare(lang ? "SELECT id FROM songs WHERE lang = ?1 ORDER BY title, id"
                               : "SELECT id FROM songs ORDER BY title, id");
      if (lang) q.bind(1, *lang);
      while (q.step() && static_cast<std::int64_t>(ids.size()) < limits.hits) ids.push_back(q.int64(0));
      return ids;
    }
    // Title starts: the words at the start of the title, or the keys at the start of the
    // keyed text of a song with an Indian-script title of at least as many words.
    std::set<std::int64_t> starts;
    // The set is ordered by id, so the trimming further down, which drops from the end, keeps the
    // lowest ids when there are more title starts than hits.
    for (const Row& r : rows(*fts::start_expression(query, "title"), lang, "s.id")) starts.insert(r.id);
    // The keyed text runs on from one line to the next, so a match at its start may reach past a
    // short title into the lyrics. Asking for at least as many title words as keys rules that out:
    // two keys can't both lie in a title of one word.
    if (const auto keyed = fts::latin_start_expression(query, "search_latin"))
      for (const Row& r : rows(keyed->expression, lang, "s.id"))
        if (!translit::script_code(r.title).empty() && unicode::split_whitespace(r.title).size() >= keyed->keys)
          starts.insert(r.id);
    while (static_cast<std::int64_t>(starts.size()) > limits.hits) starts.erase(std::prev(starts.end()));
    // Adds an id once and only while there is room, so the lists below may overlap and the
    // earliest mention decides the place.
    const auto push = [&](std::int64_t id) {
      if (static_cast<std::int64_t>(ids.size()) < limits.hits && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
    };
    // In id order. It gives the number of matches that selects the branch, and fills up the end of
    // the unranked answer.
    const auto all = rows(*match, lang, "s.id");
    if (static_cast<std::int64_t>(all.size()) <= limits.ranked) {
      // bm25 gives lower values to better matches, so ascending order puts the best first. The
      // title weighs 5 and the search text 1; the third column, given no weight, counts as 1 too.
      const auto ranked = rows(*match, lang, "bm25(plain_fts, 5.0, 1.0)");
      for (const Row& r : ranked)
        if (starts.count(r.id)) push(r.id);
      // A second pass over the same list; the title starts are already in and are skipped, and the
      // rest follow in rank order.
      for (const Row& r : ranked) push(r.id);
      return ids;
    }
    std::vector<Row> titled = rows("title : (" + *fts::match_expression(query) + ")", lang, "s.id");
    // Cut while still in id order and sorted by title afterwards. With more title matches than
    // hits, the lowest ids are kept, not the first titles of the alphabet. Swapping the two steps
    // would change the answer.
    if (static_cast<std::int64_t>(titled.size()) > limits.hits) titled.resize(static_cast<std::size_t>(limits.hits));
    std::vector<Row> lifted;
    for (const Row& r : rows(*match, lang, "s.title, s.id"))
      if (starts.count(r.id)) lifted.push_back(r);
    // Stable, so songs with the same title stay in id order; the many "Same title" songs depend on
    // it.
    std::stable_sort(titled.begin(), titled.end(), [](const Row& a, const Row& b) { return a.title < b.title; });
    // The order of these three loops is the order of the answer: title starts, other title
    // matches, then everything else by id.
    for (const Row& r : lifted) push(r.id);
    for (const Row& r : titled) push(r.id);
    for (const Row& r : all) push(r.id);
    return ids;
  };
  const struct {
    const char* query;
    Opt lang;
  } cases[] = {{"lord", kNull},      {"lord", "en"},   {"the l", kNull},  {"holy sp", kNull}, {"l", kNull},
               {"ho", "ml"},         {"amazing gra", kNull}, {"യേശു", kNull}, {"കർ", kNull},   {"இயேசு க", "ta"},
               {"yesu", kNull},      {"karthavu", kNull}, {"lord of", kNull}, {"same t", kNull}, {"", kNull},
               {"", "ml"},           {"  ", "ta"},     {"nothing", kNull}};
  // As the program searches, and with limits small enough that most of these queries have
  // more matches than are ranked and more hits than are answered.
  for (const SearchLimits limits : {SearchLimits{}, SearchLimits{.hits = 300, .ranked = 100}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.query) + " / " + c.lang.value_or("(any)") + " / ranked " +
                   std::to_string(limits.ranked));
      std::vector<std::int64_t> got;
      for (const SongHit& h : search_songs_within(db, c.query, c.lang, limits)) got.push_back(h.id);
      const auto want = plain(c.query, c.lang, limits);
      // Compares the ids in order, so a right set in the wrong order fails too.
      EXPECT_EQ(got, want);
      // Two empty lists would also be equal, so every other query must have found something for
      // the comparison to mean anything.
      if (std::string(c.query) != "nothing") {
        EXPECT_FALSE(want.empty());
      }
    }
  }
}

// Each word stands in the title of one song and in the lyrics of the other, so the two queries
// must give opposite orders. Order of insertion or length alone couldn't satisfy both.
TEST_F(SongsDbTest, TitleMatchRanksFirst) {
  add("Morning hymn", "Shepherd of souls, refresh us");
  add("The Shepherd", "Morning has broken, blackbird has spoken");
  EXPECT_EQ(titles("shepherd"), (std::vector<std::string>{"The Shepherd", "Morning hymn"}));
  EXPECT_EQ(titles("morning"), (std::vector<std::string>{"Morning hymn", "The Shepherd"}));
}

// A query that is the start of a song's title finds that song first, even where the ranking
// prefers a short song that repeats the words in its lyrics; in every script, and typed in
// Latin letters for a title in Malayalam or Tamil. Whether the query is ranked or has more
// matches than are ranked.
TEST_F(SongsDbTest, TitleStartsComeFirst) {
  // Repeats the two words three times in very short lyrics, which a plain ranking rewards, yet its
  // title doesn't start with them.
  add("Psalm 121", "യഹോവ എന്റെ യഹോവ എന്റെ\nയഹോവ എന്റെ", "ml");
  add("യഹോവ എന്റെ ഇടയൻ", "ഞാൻ മുട്ടുള്ളവനാകയില്ല\nപച്ചയായ പുല്പുറങ്ങളിൽ അവൻ എന്നെ കിടത്തുന്നു\nസ്വസ്ഥതയുള്ള വെള്ളങ്ങളിലേക്കു", "ml");
  add("യഹോവ", "എന്റെ ബലവും എന്റെ ഗീതവും ആകുന്നു, എന്റെ രക്ഷയും ആയ്തീർന്നു", "ml");  // too short a title for "yahova ente"
  add("Sing his praise", "Amazing amazing amazing");
  add("Amazing Grace", "How sweet the sound that saved a wretch like me\nI once was lost but now am found\nWas blind");
  add("Grace so amazing", "amazing amazing grace");
  add("சங்கீதம் 23", "கர்த்தர் என் மேய்ப்பர் கர்த்தர் என்", "ta");
  add("கர்த்தர் என் மேய்ப்பராயிருக்கிறார்", "நான் தாழ்ச்சியடையேன்\nஅவர் என்னைப் புல்லுள்ள இடங்களில் இளைப்பாறப்பண்ணி", "ta");
  // The queries end in whole words as well as in partial ones: in "Yahowa ende i" the last letter
  // is the start of the third title word, and w and d are other spellings of the same sounds.
  const struct {
    const char* query;
    const char* first;
  } cases[] = {
      {"yahova ente", "യഹോവ എന്റെ ഇടയൻ"},   {"Yahowa ende i", "യഹോവ എന്റെ ഇടയൻ"},
      {"യഹോവ എന്റെ", "യഹോവ എന്റെ ഇടയൻ"},   {"യഹോവ എ", "യഹോവ എന്റെ ഇടയൻ"},
      {"amazing", "Amazing Grace"},          {"AMAZING gr", "Amazing Grace"},
      {"grace so", "Grace so amazing"},      {"கர்த்தர் என்", "கர்த்தர் என் மேய்ப்பராயிருக்கிறார்"},
      {"karthar en", "கர்த்தர் என் மேய்ப்பராயிருக்கிறார்"}, {"psalm", "Psalm 121"},
  };
  // With ranked at 1, a query that matches two or more songs takes the unranked path, so both
  // paths have to put the title start first. The hit limit of 10,000 is far above the eight songs
  // and cuts nothing.
  for (const SearchLimits limits : {SearchLimits{}, SearchLimits{.hits = 10000, .ranked = 1}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.query) + " / ranked " + std::to_string(limits.ranked));
      const auto hits = search_songs_within(db, c.query, kNull, limits);
      // Stops the test before front() is called on an empty list.
      ASSERT_FALSE(hits.empty());
      EXPECT_EQ(hits.front().title, c.first);
    }
  }
  // Only a title that the words start count: "yahova ente" runs past the title "യഹോവ" into
  // its lyrics, and Psalm 121's keyed text starts with its first line, not its title.
  std::vector<std::string> order;
  for (const SongHit& h : search_songs(db, "yahova ente", kNull)) order.push_back(h.title);
  EXPECT_EQ(order, (std::vector<std::string>{"യഹോവ എന്റെ ഇടയൻ", "Psalm 121", "യഹോവ"}));
}

// Vowel signs and the virama must count as parts of a word. If the tokenizer split at them, the
// tail of a word would become a word of its own and the queries for such tails, which expect
// nothing here, would find songs. The start of a word still matches as a prefix.
TEST_F(SongsDbTest, IndianScriptsKeepWordsWhole) {
  add("Malayalam", "യേശു നല്ലവൻ അവൻ\nകർത്താവ് എന്റെ ഇടയൻ\n~ yeshu nallavan avan\n~ karthaavu ente idayan", "ml");
  add("Tamil", "இயேசு என் நேசர்\n~ yesu en nesar", "ta");
  const struct {
    const char* query;
    std::vector<std::string> want;
  } cases[] = {
      {"യേശു", {"Malayalam"}},
      {"കർത്താവ്", {"Malayalam"}},
      {"കർത്താ", {"Malayalam"}},  // a prefix of the whole word
      {"ശു", {}},                 // after the vowel sign: not a word of its own
      {"ത്താവ്", {}},              // after the virama
      {"വ്", {}},
      {"ഇടയൻ യേശു", {"Malayalam"}},
      {"இயேசு", {"Tamil"}},
      {"சு", {}},
      {"நேசர்", {"Tamil"}},
      {"சர்", {}},
      {"nallavan", {"Malayalam"}},
      {"yeshu karth", {"Malayalam"}},
      {"nesar", {"Tamil"}},
      // Written "yesu" in the Tamil song and "yeshu" in the Malayalam one: the same word
      // for the Latin key, found in both, the exact spelling first.
      {"yesu", {"Tamil", "Malayalam"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Not sorted, because the "yesu" case is about order: the song with the exact spelling goes
    // before the one that only shares its key.
    EXPECT_EQ(titles(c.query), c.want);
  }
  EXPECT_EQ(titles("", std::string("ml")), std::vector<std::string>{"Malayalam"});
}

// Songs typed without "~" lines, in real words, found by the ways people spell them.
TEST_F(SongsDbTest, LatinQueriesFindMalayalamAndTamilSongsWithoutTransliterationLines) {
  // No "~" lines here, so a Latin query can reach this song's lyrics only through the keyed text
  // derived from the Malayalam.
  add("Idayan", "യഹോവ എന്റെ ഇടയനാകുന്നു\nകർത്താവിന്നു സ്തോത്രം", "ml");
  add("Meyppar", "கர்த்தர் என் மேய்ப்பராயிருக்கிறார்\nஇயேசுவே ஸ்தோத்திரம்", "ta");
  add("Shepherd", "The Lord is my shepherd");
  add("ആരാധന", "Worship him", "ml");  // a Malayalam title over English lines
  // The spellings differ where typists differ: th or t, v or w, nt or nd, single or double
  // letters, long or short vowels, s or sh. Variants of one word have to meet in one key, while
  // unrelated words must still find nothing.
  const struct {
    const char* query;
    std::vector<std::string> want;  // sorted
  } cases[] = {
      {"yahova ente idayanakunnu", {"Idayan"}},
      {"Yahowa ende idayanaakunnu", {"Idayan"}},
      {"sthothram", {"Idayan"}},
      {"stothram", {"Idayan"}},
      {"sthotram", {"Idayan"}},
      {"karthavinnu", {"Idayan"}},
      {"kartavinu", {"Idayan"}},
      {"kartha", {"Idayan", "Meyppar"}},  // a prefix of both "karthaavinnu" and "karthar"
      {"karthar", {"Meyppar"}},
      {"kartar en", {"Meyppar"}},
      {"yesuve sthothiram", {"Meyppar"}},
      {"yeshuve stotiram", {"Meyppar"}},
      {"shepherd", {"Shepherd"}},
      {"yahova shepherd", {}},  // every word must be found, in one song
      {"aaradhana", {"ആരാധന"}},
      {"aradana", {"ആരാധന"}},
      {"xyzzy", {}},
      {"kartavu qqq", {}},
      {"കർത്താവിന്നു", {"Idayan"}},  // script queries as before
      {"கர்த்தர்", {"Meyppar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto got = titles(c.query);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(SongsDbTest, HandWrittenTransliterationWinsForItsLine) {
  // The first line has a hand-written Latin line, the second has none.
  const std::int64_t id = add("Good", "യേശു നല്ലവൻ\nകർത്താവ് എന്റെ ഇടയൻ\n~ Jesus is good", "ml");
  // The "~" line belongs to the first lyric line, so its words are found.
  EXPECT_EQ(titles("jesus"), std::vector<std::string>{"Good"});
  // The second lyric line has no Latin line of its own, so the engine's spelling fills in for it.
  EXPECT_EQ(titles("karthavu ente idayan"), std::vector<std::string>{"Good"});
  // "yeshu" meets the hand-written "Jesus" (a word-initial j is read as y), not the engine's spelling.
  EXPECT_EQ(titles("yeshu"), std::vector<std::string>{"Good"});
  EXPECT_EQ(titles("nallavan"), std::vector<std::string>{}) << "the engine's spelling of a hand-written line";

  update_song(db, id, SongInput{"Good", "ml", "യേശു നല്ലവൻ", kNull, kNull, kNull});
  // With the hand-written line gone, the first line gets the engine's spelling. The single l still
  // finds it, because doubled letters don't matter to the key.
  EXPECT_EQ(titles("nalavan"), std::vector<std::string>{"Good"});
  // The second lyric line was dropped by the update, and its derived words must go with it.
  EXPECT_EQ(titles("idayan"), std::vector<std::string>{});
}

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(CANDLEWICK_SOURCE_DIR) + "/tests/fixtures/db/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SearchLatin, AnOlderLibraryIsDerivedAgainInBatches) {
  // Borrows the fixture's helpers without its SetUp, which the test framework calls only for tests
  // it runs itself. The database therefore stays empty until the version 3 layout is loaded. The
  // empty TestBody is needed because a gtest class without one can't be instantiated.
  struct Library : SongsDbTest {
    void TestBody() override {}
  } lib;
  sql::Db& db = lib.db;
  db.exec(read_fixture("songs_v3.sql"));
  lyrics::migrate_songs(db);
  EXPECT_EQ(db.user_version(), kSongsVersion);
  EXPECT_TRUE(db.has_column("songs", "search_latin"));
  // Searched as before until the keyed text is there.
  EXPECT_EQ(lib.titles("യഹോവ"), std::vector<std::string>{"Nadha"});
  EXPECT_EQ(lib.titles("morning"), std::vector<std::string>{"Morning"});
  // Needs the keyed text, as the spelling with w stands nowhere in the song; the migration adds
  // the column but leaves filling it to the refresh.
  EXPECT_EQ(lib.titles("yahowa"), std::vector<std::string>{});

  // Starts at 1 to count the last call too, the one that answers true and ends the loop. The first
  // call takes two songs and answers false, the second takes the remaining one and answers true.
  int batches = 1;
  while (!lyrics::refresh_search_latin(db, 2)) ++batches;
  EXPECT_EQ(batches, 2);  // three songs, two at a time
  EXPECT_EQ(lib.titles("yahowa ende"), std::vector<std::string>{"Nadha"});
  EXPECT_EQ(lib.titles("kartar"), std::vector<std::string>{"Karthar"});
  // Once everything is derived, a further call has nothing to do and says so at once.
  EXPECT_TRUE(lyrics::refresh_search_latin(db, 2)) << "nothing left to do";

  // Text derived by an older derivation is derived again.
  db.exec("UPDATE derived SET stamp = 'key0:older'");
  // Stands in for text left by the older derivation; a recognisable word lets the checks below see
  // whether it was replaced.
  db.exec("UPDATE songs SET search_latin = 'stale'");
  // Until the refresh runs, a search uses whatever text is stored, even when its stamp is old.
  EXPECT_EQ(lib.titles("yahowa"), std::vector<std::string>{});
  while (!lyrics::refresh_search_latin(db, 100)) {
  }
  EXPECT_EQ(lib.titles("yahowa"), std::vector<std::string>{"Nadha"});
  // The replaced text has to leave the index as well, not just the column.
  EXPECT_EQ(lib.titles("stale"), std::vector<std::string>{});

  // New songs are keyed when they are written.
  lib.add("Sthuthi", "സ്തുതി", "ml");
  // Found without another refresh, although "stuti" is a looser spelling than the title's.
  EXPECT_EQ(lib.titles("stuti"), std::vector<std::string>{"Sthuthi"});
}

TEST_F(SongsDbTest, ANewLibraryHasNothingToDeriveAgain) {
  add("Idayan", "യഹോവ എന്റെ ഇടയൻ", "ml");
  // True on the first call: the song was keyed as it was added, and a library made by the
  // migration from an empty file has no older text to redo.
  EXPECT_TRUE(lyrics::refresh_search_latin(db, 1));
  EXPECT_EQ(titles("yahova"), std::vector<std::string>{"Idayan"});
}

// Reading a missing song is an error, unlike updating or deleting one, which pass quietly. It
// arrives as a database error, not as a CommandError with a message for the operator.
TEST_F(SongsDbTest, GetSongMissingIdIsDatabaseError) {
  try {
    get_song(db, 42, kNull, kNull);
    FAIL() << "no error";
  } catch (const sql::SqliteError& e) {
    EXPECT_STREQ(e.what(), "Query returned no rows");
  }
}

TEST_F(SongsDbTest, GetSongTransposes) {
  // Mixes real chords with a bracketed word, [Intro], and with [N.C.], which must both come
  // through a transposition unchanged. [G/B] has a bass note that has to move along with the
  // chord.
  const std::string body = "#Verse 1\n[C]Amazing [F]grace [Intro]\n[G/B]how sweet [N.C.]\n\n#Chorus\n[Am]Sound";
  const std::int64_t id = add("Amazing Grace", body, "en", "C");
  const std::int64_t worded = add("Worded key", "[C]La", "en", "G major");
  const std::int64_t keyless = add("No key", "[C]La");

  // Steps wrap at twelve, so 11 up and 1 down both turn C into B, and 12 or -24 give C again. A
  // key such as "G major" isn't a plain chord and stays as written while the song's chords still
  // move: C up 2 is D. A song without a key also has its chords moved.
  const struct {
    std::int64_t id;
    Opt transpose_arg;  // as text so the table reads easily
    std::optional<std::int64_t> transpose;
    Opt key, original_key;
    std::string first_chord;
  } cases[] = {
      {id, "-1", -1, "B", "C", "B"},
      {id, "11", 11, "B", "C", "B"},
      {id, "3", 3, "Eb", "C", "Eb"},
      {id, "0", 0, "C", "C", "C"},
      {id, "12", 12, "C", "C", "C"},
      {id, "-24", -24, "C", "C", "C"},
      {id, "null", kNull, "C", "C", "C"},
      {worded, "2", 2, "G major", "G major", "D"},
      {keyless, "2", 2, kNull, kNull, "D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.transpose_arg);
    const Song s = get_song(db, c.id, kNull, c.transpose);
    EXPECT_EQ(s.key, c.key);
    EXPECT_EQ(s.original_key, c.original_key);
    EXPECT_EQ(s.slides.at(0).lines.at(0).segments.at(0).chord, c.first_chord);
  }

  const Song down = get_song(db, id, kNull, -1);
  EXPECT_EQ(down.body, body);  // the stored text never changes
  // Both halves of G/B go down one: G to F# and B to Bb.
  EXPECT_EQ(down.slides[0].raw, "[B]Amazing [E]grace [Intro]\n[F#/Bb]how sweet [N.C.]");
  // The shown text loses the chords and [N.C.], but [Intro] stays because it is taken as words.
  EXPECT_EQ(down.slides[0].text, "Amazing grace [Intro]\nhow sweet ");
  // Moving by nothing must give the same slides as the preview of the stored body.
  EXPECT_EQ(get_song(db, id, kNull, 0).slides, preview_slides(body));
}

TEST_F(SongsDbTest, GetSongSplitsToMaxLines) {
  const std::int64_t id = add("Long", "#Verse 1\nA\nB\nC\nD\nE\n~ a\n~ b\n~ c\n~ d\n~ e\n\n#Chorus\nX\nY");
  // No limit, zero and a negative number all leave slides whole. The verse has five lines, so a
  // limit of 4 gives two slides, 2 gives three and 1 gives five. The chorus has two lines and
  // splits only at a limit of 1.
  const struct {
    std::optional<std::int64_t> max;
    std::vector<std::string> labels;
  } cases[] = {
      {kNull, {"Verse 1", "Chorus"}},
      {0, {"Verse 1", "Chorus"}},
      {-3, {"Verse 1", "Chorus"}},
      {4, {"Verse 1", "Verse 1 (2)", "Chorus"}},
      {2, {"Verse 1", "Verse 1 (2)", "Verse 1 (3)", "Chorus"}},
      {1, {"Verse 1", "Verse 1 (2)", "Verse 1 (3)", "Verse 1 (4)", "Verse 1 (5)", "Chorus", "Chorus (2)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max ? std::to_string(*c.max) : "null");
    std::vector<std::string> labels;
    for (const Slide& s : get_song(db, id, c.max, kNull).slides) labels.push_back(s.label.value_or("-"));
    EXPECT_EQ(labels, c.labels);
  }
  const Song split = get_song(db, id, 4, 5);
  // Five lines under a limit of 4 are split evenly, three and two, rather than four and one. The
  // transliteration is cut at the same place, so the second slide has the last two Latin lines.
  EXPECT_EQ(split.slides[1].translit, "d\ne");
  EXPECT_EQ(split.slides[0].key, "1");
  // Only the first part keeps the slide's key; if the parts shared it, one key would point at
  // several slides.
  EXPECT_EQ(split.slides[1].key, kNull);
}

TEST_F(SongsDbTest, SongJsonShape) {
  const std::int64_t id = add("T", "[C]La", "en", "C");
  ordered_json j = get_song(db, id, kNull, 1);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // The ordered JSON type keeps fields in the order they were written, so this fixes their order
  // as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "lang", "body", "author", "key", "original_key", "slides",
                                           "ccli", "copyright"}));
  EXPECT_EQ(j["key"], "C#");
  EXPECT_TRUE(j["author"].is_null());
  ordered_json hit = search_songs(db, "la", kNull);
  // A search hit carries just these three fields, without lyrics; the whole text is compared so
  // that an added field shows up.
  EXPECT_EQ(hit.dump(), "[{\"id\":" + std::to_string(id) + ",\"title\":\"T\",\"lang\":\"en\"}]");
}

}  // namespace
}  // namespace lyrics
