/*
 * Checks the key that lets a word typed in Latin letters find the same word however it was spelled
 * or transliterated. Two tables pull against each other: pairs whose keys must be equal and pairs
 * whose keys must differ, so loosening a rule for the first can break the second. Further tests
 * run real script through the transliterator and compare its key with that of typed text, then
 * cover punctuation, word order, and which queries count as Latin at all.
 */
#include "indic/latin_key.h"

#include <gtest/gtest.h>

#include <string>

#include "indic/translit.h"

namespace {

// Both tables share this type, and the test that loops over a table decides whether its two keys
// must match. The comparison works both ways, so the order within a pair does not matter.
struct Pair {
  const char* a;
  const char* b;
};

// Spellings of one word that must meet: the engine's transliteration of real Malayalam
// and Tamil song and Bible words against the ways people type them.
const Pair kSameWord[] = {
    {"sthothram", "stothram"},        {"sthothram", "sthotram"},        {"karthavu", "kartavu"},
    {"kartthaavu", "karthavu"},       {"yeshu", "yesu"},                {"karthar", "kartar"},
    {"yahova", "yahowa"},             {"idayanaakunnu", "idayanakunnu"}, {"daivam", "deivam"},
    {"daivam", "dhaivam"},            {"snehicchu", "snehichu"},        {"nithyajeevan", "nityajivan"},
    {"thamizh", "tamil"},             {"vazhi", "vali"},                {"katavul", "kadavul"},
    {"thevan", "devan"},              {"anpu", "anbu"},                 {"iyechu", "yesu"},
    {"paatal", "padal"},              {"pacchayaaya", "pachayaya"},     {"muttundaakayilla", "muttundakayilla"},
    {"halleluyyaa", "halleluya"},     {"krooshu", "krushu"},            {"aaraadhana", "aradhana"},
    {"sthuthi", "stuti"},             {"vishvasam", "viswasam"},        {"aathmaavu", "atmavu"},
    {"parishuddhan", "parisudhan"},   {"ente", "ende"},                 {"praarthana", "prarthana"},
    {"mahathvam", "mahatvam"},        {"thanneerkal", "thannirgal"},    {"vichuvaachikkiravan", "visuvasikkiravan"},
    {"rakshakan", "rakshagan"},       {"Kartāvu", "karthavu"},          {"STŌTRAM", "sthothram"},
    {"nadatthunnu", "nadathunnu"},    {"ponnu", "ponu"},                {"phalam", "falam"},
    {"thirunaamam", "tirunamam"},
    // Names with the y sound, written with y or j and e or a after it.
    {"yehova", "yahova"},             {"jehova", "yahova"},             {"jehova", "yehova"},
    {"Jehovah", "yahova"},            {"yahowah", "yehova"},            {"jesu", "yesu"},
    {"jeshu", "iyesu"},               {"yeshuvinte", "yesuvinte"},      {"jerusalem", "yerushalem"},
    {"yerusalemil", "jerushalemil"},  {"johannan", "yohannan"},         {"yoseph", "joseph"},
    {"yordan", "jordan"},             {"yuda", "juda"},                 {"yakob", "jakob"},
    {"yesaya", "yeshaya"},            {"jaathikal", "yathikal"},
};

// Different words, from the same texts, that must stay apart.
const Pair kDifferentWords[] = {
    {"yesu", "yahova"},       {"karthavu", "karthar"}, {"daivam", "devan"},     {"raja", "rasa"},
    {"amma", "appa"},         {"nalla", "nalkuka"},    {"kripa", "kopam"},      {"anpu", "ampu"},
    {"ninte", "ente"},        {"thanne", "thannu"},    {"avan", "aval"},        {"karuna", "karunya"},
    {"nadathunnu", "nadakkunnu"}, {"sneham", "snehithan"}, {"vellam", "vallam"}, {"makan", "magal"},
    {"paadam", "paapam"},     {"jeevan", "seevan"},    {"raajaavu", "raajyam"}, {"naamam", "naadam"},
    // e and a, j and y stay apart anywhere but at the start of a word.
    {"kettu", "kattu"},       {"vela", "vala"},        {"ente", "anta"},        {"raja", "raya"},
    {"pooja", "pooya"},       {"yesu", "yosu"},        {"yahova", "yuhova"},    {"yesu", "isu"},
    {"yehova", "yehovan"},
};

// Pairs such as "STŌTRAM" and "sthothram" show that case, long-vowel marks and an h after t must
// all drop out of the key.
TEST(LatinKey, VariantSpellingsMeet) {
  for (const auto& [a, b] : kSameWord) {
    SCOPED_TRACE(std::string(a) + " / " + b);
    EXPECT_EQ(indic::latin_key(a), indic::latin_key(b));
    // Without this, a key function that threw everything away would pass, since two empty keys are
    // equal. Checking one side is enough once the two are known to match.
    EXPECT_FALSE(indic::latin_key(a).empty());
  }
}

// These pairs set the limit on folding. The first table makes k and g equal ("rakshakan",
// "rakshagan"), so only the last letter keeps "makan" from "magal". In the same way "anpu" must
// meet "anbu" but not "ampu". Run both tables after changing any rule.
TEST(LatinKey, DifferentWordsStayApart) {
  for (const auto& [a, b] : kDifferentWords) {
    SCOPED_TRACE(std::string(a) + " / " + b);
    EXPECT_NE(indic::latin_key(a), indic::latin_key(b));
  }
}

TEST(LatinKey, TheEnginesSpellingMeetsWhatPeopleType) {
  // The code is the language handed to the transliterator along with the script text; typed is
  // what a person would enter for it.
  struct Row {
    const char* script;
    const char* code;
    const char* typed;
  };
  // Whole phrases are used, so word breaks must agree too, and the comma in the second row must
  // vanish. Two rows repeat the same Tamil text with "yesu" and "Jesu", so both typings have to
  // reach one key.
  const Row rows[] = {
      {"യഹോവ എന്റെ ഇടയനാകുന്നു", "ml", "Yahova ente idayanakunnu"},
      {"കർത്താവേ, നിന്റെ സ്തോത്രം", "ml", "karthave ninte sthotram"},
      {"യേശുവിൻ നാമം", "ml", "yesuvin namam"},
      {"கர்த்தர் என் மேய்ப்பராயிருக்கிறார்", "ta", "kartar en meypparayirukkirar"},
      {"இயேசு கிறிஸ்து", "ta", "yesu kiristhu"},
      {"தேவனுக்கு ஸ்தோத்திரம்", "ta", "devanukku sthothiram"},
      {"യഹോവ എന്റെ ഇടയൻ", "ml", "Jehovah ente idayan"},
      {"യെരൂശലേമിൽ യേശു", "ml", "jerusalemil jesu"},
      {"இயேசு கிறிஸ்து", "ta", "Jesu kiristhu"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    // Only the keys are compared, never the transliteration itself. The engine may change its
    // spelling as long as the key stays the same.
    EXPECT_EQ(indic::latin_key(translit::transliterate(r.script, r.code)), indic::latin_key(r.typed));
  }
}

TEST(LatinKey, WordsArePunctuationFreeAndInOrder) {
  // The colon separates words instead of vanishing: "23:1" becomes the words 23 and 1, not 231.
  // Digits are kept, and extra spaces at either end or between words make no difference.
  EXPECT_EQ(indic::latin_key("  Yahōva,  ente (idayan)! 23:1 "), indic::latin_key("yahova ente idayan 23 1"));
  EXPECT_NE(indic::latin_key("ente yahova"), indic::latin_key("yahova ente"));
  // Text with no letters or digits gives an empty key, so a caller cannot count on getting
  // something to search for.
  EXPECT_EQ(indic::latin_key(" ,.;!"), "");
}

// A query is Latin when it has at least one Latin letter, accented ones included, and none from
// another script. Hence "yesu" followed by Malayalam is not, and neither is "23:1", which has no
// letters.
TEST(LatinKey, LatinQueries) {
  const std::pair<const char*, bool> rows[] = {
      {"sthothram", true}, {"Kartāvu 23", true}, {"യഹോവ", false}, {"yesu യേശു", false},
      {"கர்த்தர்", false}, {"नमस्ते", false},    {"23:1", false},  {"", false},
  };
  for (const auto& [q, latin] : rows) EXPECT_EQ(indic::is_latin_query(q), latin) << q;
}

}  // namespace
