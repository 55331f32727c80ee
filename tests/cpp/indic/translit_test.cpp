/*
 * Runs the same lines through the C++ transliterator and through the pages' JavaScript engine and
 * fails where the spellings differ, so neither engine can change alone. expect_same is where the
 * two meet: pages_engine passes the lines through Node by way of files in a temporary directory,
 * and the answer is compared line by line with translit::transliterate. The input is a short list
 * of awkward lines and then whole Bibles from the shared data. The last tests need no Node; they
 * pin the supported codes, script detection and the scheme text parser.
 */
#include "indic/translit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../shared_data.h"
#include "../temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Splits on \n only and in binary mode, so a \r would stay in the line. A file that can't be
// opened gives an empty list, not an error.
std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The verse texts of a shared-data Bible (usfm_book, chapter, verse, text).
std::vector<std::string> verse_texts(const std::string& id) {
  std::vector<std::string> out;
  const auto rows = read_lines(test_data::path({"bibles", id, "verses.tsv"}));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Read from the inside out: the first tab, the second, then the third, and the text is what
    // follows it. In "GEN\t1\t1\tIn the" the tabs are at 3, 5 and 7, so the text starts at 8.
    const auto tab = rows[i].find('\t', rows[i].find('\t', rows[i].find('\t') + 1) + 1);
    if (tab != std::string::npos) out.push_back(rows[i].substr(tab + 1));
  }
  return out;
}

// Quotes a path for the shell. A single quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string quoted(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The pages' engine over the lines (Node runs ui/js/translit), or nothing when Node is
// missing.
std::optional<std::vector<std::string>> pages_engine(const std::vector<std::string>& lines, const std::string& code) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) return std::nullopt;
  const cw_test::TempDir tmp("cw-translit-" + code);
  const fs::path& dir = tmp.path();
  {
    // The inner block closes the stream, which flushes it, before Node reads the file.
    std::ofstream in(dir / "in.txt", std::ios::binary);
    for (const auto& l : lines) in << l << '\n';
  }
  const fs::path script = fs::path(CANDLEWICK_SOURCE_DIR) / "tests" / "cpp" / "indic" / "translit_pages.mjs";
  const std::string cmd =
      "node " + quoted(script) + " " + code + " < " + quoted(dir / "in.txt") + " > " + quoted(dir / "out.txt");
  const int rc = std::system(cmd.c_str());
  auto out = read_lines(dir / "out.txt");
  // Thrown rather than answered as nothing, since nothing means that Node is missing and would
  // turn a broken script into a skipped test.
  if (rc != 0) throw std::runtime_error("the pages' engine failed: " + cmd);
  return out;
}

// Lines that take the engine's less common paths: joiners, the old dot reph, chillus,
// a virama before a boundary character or at the end, mixed scripts, Latin only.
const std::vector<std::string> kAwkward = {
    "അവന\u0D4D\u200D", "ക\u0D4D\u200Cഷ", "\uFEFFകി\u200Bകി", "കൎത്താവു", "അത്, അത്. അത്!", "അത്",
    "ക്ക്രി", "ന്ത്യാ", "ദുഃഖം", "യേശു is Lord", "സങ്കീ. 23:1 (2024)", "Amazing grace, how sweet!",
    "അഃ ംക ്", "அஃது", "கற்றது", "ஸ்ரீ", "தமிழ் மொழி", "அவன்\"x\"", "ക്‌ഷ தமிழ் മലയാളം", "",
};

void expect_same(const std::vector<std::string>& lines, const std::string& code) {
  const auto pages = pages_engine(lines, code);
  if (!pages) {
    if (test_data::on_ci()) FAIL() << "Node is needed to run the pages' engine";
    GTEST_SKIP() << "Node is needed to run the pages' engine";
  }
  // Must stop here on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(pages->size(), lines.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string ours = translit::transliterate(lines[i], code);
    // Counts each difference but prints the first five only; the total is reported after the loop.
    if (ours != (*pages)[i] && ++differ <= 5)
      ADD_FAILURE() << "line " << i + 1 << ": " << lines[i] << "\n  pages:   " << (*pages)[i] << "\n  backend: " << ours;
  }
  EXPECT_EQ(differ, 0u) << "of " << lines.size() << " lines";
}

TEST(Translit, BothEnginesAgreeOnAwkwardLines) {
  expect_same(kAwkward, "ml");
  expect_same(kAwkward, "ta");
}

struct Corpus {
  const char* bible;
  const char* code;
};

class TranslitCorpus : public ::testing::TestWithParam<Corpus> {};

TEST_P(TranslitCorpus, BothEnginesAgreeOnEveryVerse) {
  CW_REQUIRE_SHARED_DATA("bibles", GetParam().bible, "verses.tsv");
  const auto verses = verse_texts(GetParam().bible);
  // A floor on the size, so that a cut-off or unreadable file can't pass by comparing next to
  // nothing.
  ASSERT_GT(verses.size(), 31000u);
  expect_same(verses, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Bibles, TranslitCorpus,
                         ::testing::Values(Corpus{"mal1910", "ml"}, Corpus{"tamov1957", "ta"}),
                         [](const auto& info) { return std::string(info.param.bible); });

TEST(Translit, BuiltInSchemesAndScripts) {
  EXPECT_TRUE(translit::supports("ml"));
  EXPECT_TRUE(translit::supports("ta"));
  EXPECT_FALSE(translit::supports("ml-IN"));
  // A code without a scheme gives the text back unchanged.
  EXPECT_EQ(translit::transliterate("नमस्ते", "hi"), "नमस्ते");
  EXPECT_EQ(translit::script_code("Psalm 23 യഹോവ"), "ml");
  EXPECT_EQ(translit::script_code("1. கர்த்தர்"), "ta");
  EXPECT_EQ(translit::script_code("Amazing grace नमस्ते"), "");
}

TEST(Translit, SchemeTextErrorsAreReported) {
  EXPECT_THROW(translit::scheme_text_of_module("export default {}"), translit::SchemeError);
  for (const char* text : {"vowels: 0D05 a",                      // no virama
                           "virama: 0D4D\nvowel: 0D05 a",          // unknown field
                           "virama: 0D4D\nvirama: 0D4D",           // given twice
                           "0D05 a\nvirama: 0D4D",                 // text before a field
                           "virama: 0D4D\nvowels: 0DZZ a"})        // not a code point
    EXPECT_THROW(translit::parse_scheme(text), translit::SchemeError) << text;
}

TEST(Translit, SchemeTextFormat) {
  const auto s = translit::parse_scheme(
      "# comment\nvirama: 0D4D  # the sign\nword-final-virama-vowel: u\n"
      "compounds: 0D15+0D4D+0D15 kk;\n  0D19+0D4D+0D15 nk\nnasal: 0D02 m");
  EXPECT_EQ(s.virama, U"\u0D4D");
  EXPECT_EQ(s.inherent_vowel, U"a");  // the default
  EXPECT_EQ(s.word_final_virama_vowel, U"u");
  ASSERT_EQ(s.compounds.size(), 2u);
  EXPECT_EQ(s.compounds[1].first, U"\u0D19\u0D4D\u0D15");
  EXPECT_EQ(s.compounds[1].second, U"nk");
  // The first word is the compound kk plus a virama at the word's end, which reads as u: kku. The
  // second has no final virama, so the inherent a follows: kka.
  EXPECT_EQ(translit::run("ക്ക് ക്ക", s), "kku kka");
}

}  // namespace
