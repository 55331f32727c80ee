// OSIS and Zefania files at full size. The real verse tables of the shared test data,
// written out as OSIS (milestone and container verses) and Zefania with the markup real
// files carry around the words (notes, titles, poetry lines, escaped characters), read
// back verse for verse; and an OSIS file near the size cap, read within a memory limit
// that its whole tree would not fit in.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../limited_child.h"
#include "../shared_data.h"
#include "bible_import/book_table.h"
#include "bible_import/source.h"
#include "core/errors.h"
#include "xml/xml.h"

namespace {

struct Row {
  std::string book;
  int chapter = 0, verse = 0;
  std::string text;
};

std::vector<Row> verse_table(const std::filesystem::path& tsv) {
  std::ifstream in(tsv, std::ios::binary);
  std::vector<Row> out;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    const auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    out.push_back({line.substr(0, t1), std::stoi(line.substr(t1 + 1, t2 - t1 - 1)),
                   std::stoi(line.substr(t2 + 1, t3 - t2 - 1)), line.substr(t3 + 1)});
  }
  return out;
}

std::string escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The verse with something that is not verse text standing at its middle space.
std::string with_markup(const std::string& text, const std::string& inserted) {
  const auto mid = text.find(' ', text.size() / 2);
  if (mid == std::string::npos) return escaped(text);
  return escaped(text.substr(0, mid)) + " " + inserted + " " + escaped(text.substr(mid + 1));
}

enum class Form { osis_milestones, osis_containers, zefania };

std::string bible_file(const std::vector<Row>& rows, Form form) {
  const bool osis = form != Form::zefania;
  std::string out = osis ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osis xmlns=\"http://www.bibletechnologies.net/"
                           "2003/OSIS/namespace\"><osisText osisIDWork=\"T\"><header><work osisWork=\"T\"><title>T"
                           "</title></work></header>\n"
                         : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XMLBIBLE biblename=\"T\">\n";
  std::string book;
  int chapter = 0;
  std::size_t n = 0;
  for (const Row& r : rows) {
    const auto info = bible_import::find_book(r.book);
    if (r.book != book || r.chapter != chapter) {
      if (!book.empty()) out += osis ? "</chapter>" : "</CHAPTER>";
      if (r.book != book && !book.empty()) out += osis ? "</div>\n" : "</BIBLEBOOK>\n";
      if (r.book != book) {
        if (osis) {
          out += "<div type=\"book\" osisID=\"" + std::string(info->osis) + "\"><title type=\"main\">" + r.book +
                 "</title>\n";
        } else {
          int number = 1;
          while (bible_import::book_by_number(number)->usfm != r.book) ++number;
          out += "<BIBLEBOOK bnumber=\"" + std::to_string(number) + "\" bname=\"" + r.book + "\">\n";
        }
      }
      out += osis ? "<chapter osisID=\"" + std::string(info->osis) + "." + std::to_string(r.chapter) +
                        "\"><title>Chapter " + std::to_string(r.chapter) + "</title>\n"
                  : "<CHAPTER cnumber=\"" + std::to_string(r.chapter) + "\">\n";
      book = r.book;
      chapter = r.chapter;
    }
    const std::string ref = std::string(info->osis) + "." + std::to_string(r.chapter) + "." + std::to_string(r.verse);
    switch (form) {
      case Form::osis_milestones:
        out += "<verse sID=\"" + ref + "\" osisID=\"" + ref + "\"/>" +
               with_markup(r.text, "<note type=\"study\">Or, <hi>another</hi> reading</note>") + "<verse eID=\"" +
               ref + "\"/>\n";
        break;
      case Form::osis_containers:
        out += "<verse osisID=\"" + ref + "\">" +
               (++n % 5 == 0 ? "<l level=\"1\">" + with_markup(r.text, "</l><l level=\"2\">") + "</l>"
                             : with_markup(r.text, "<note>a note &amp; more</note>")) +
               "</verse>\n";
        break;
      case Form::zefania:
        out += "<VERS vnumber=\"" + std::to_string(r.verse) + "\">" + with_markup(r.text, "<NOTE>a note</NOTE><BR/>") +
               "</VERS>\n";
        break;
    }
  }
  out += osis ? "</chapter></div>\n</osisText></osis>\n" : "</CHAPTER></BIBLEBOOK>\n</XMLBIBLE>\n";
  return out;
}

TEST(XmlBibles, VerseTablesWrittenAsOsisAndZefaniaReadBackExactly) {
  const std::pair<const char*, Form> cases[] = {
      {"engweb", Form::osis_milestones}, {"mal1910", Form::osis_containers}, {"tamov1957", Form::zefania}};
  for (const auto& [id, form] : cases) {
    SCOPED_TRACE(id);
    CW_REQUIRE_SHARED_DATA("bibles", id, "verses.tsv");
    const std::vector<Row> want = verse_table(test_data::path({"bibles", id, "verses.tsv"}));
    ASSERT_GT(want.size(), 31000u);
    const bible_import::BibleText got = bible_import::read_bible_bytes("bible.xml", bible_file(want, form));
    EXPECT_EQ(got.verse_count(), want.size());
    std::size_t differing = 0;
    for (const Row& r : want) {
      const std::string* have = got.find(r.book, r.chapter, r.verse);
      if (have != nullptr && *have == r.text) continue;
      if (++differing <= 5)
        ADD_FAILURE() << r.book << " " << r.chapter << ":" << r.verse << "\n want: " << r.text
                      << "\n  got: " << (have ? *have : std::string("(missing)"));
    }
    EXPECT_EQ(differing, 0u);
  }
}

// 66 books of 19 chapters of 25 verses, every word in Strong's markup as study Bibles
// write it: about 50 MB, near the size cap, where the tree costs about twenty times the
// text.
std::string large_osis() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osis><osisText osisIDWork=\"BIG\" xml:lang=\"en\">\n";
  for (int b = 1; b <= 66; ++b) {
    const std::string osis(bible_import::book_by_number(b)->osis);
    out += "<div type=\"book\" osisID=\"" + osis + "\">\n";
    for (int c = 1; c <= 19; ++c) {
      for (int v = 1; v <= 25; ++v) {
        out += "<verse osisID=\"" + osis + "." + std::to_string(c) + "." + std::to_string(v) + "\">";
        for (int w = 0; w < 24; ++w)
          out += "<w lemma=\"strong:H" + std::to_string(1000 + (b * 31 + c * 7 + w) % 8000) +
                 "\" morph=\"strongMorph:TH" + std::to_string(w % 90) + "\" src=\"" + std::to_string(w + 1) +
                 "\">word" + std::to_string(w) + "</w> ";
        out += "</verse>\n";
      }
    }
    out += "</div>\n";
  }
  return out + "</osisText></osis>\n";
}

TEST(XmlBibles, AFileNearTheSizeCapIsReadWithinAFewTimesItsSize) {
  const std::string bytes = large_osis();
  ASSERT_GT(bytes.size(), 45u << 20);
  ASSERT_LT(bytes.size(), bible_import::kMaxBibleBytes);
  // The test process (the file, the libraries) and room for the reading, far below what
  // the file's tree alone takes (about 1 GB).
  const limited_child::Limits limits{.address_space = std::size_t{400} << 20, .cpu_seconds = 60};
  const limited_child::Outcome read = limited_child::run(
      [&] {
        const bible_import::BibleText b = bible_import::read_bible_bytes("big.xml", bytes);
        return std::to_string(b.verse_count()) + " verses, the first " + *b.find("GEN", 1, 1);
      },
      limits);
  EXPECT_TRUE(read.finished) << read.text;
  EXPECT_EQ(read.text, "31350 verses, the first word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 word10 "
                       "word11 word12 word13 word14 word15 word16 word17 word18 word19 word20 word21 word22 word23");
  if (!limited_child::kAddressLimitApplies) return;  // the sanitizers' own books take the room
  // The limit is one a regression to the whole tree fails: the tree of the same file
  // does not fit under it.
  const limited_child::Outcome tree = limited_child::run(
      [&] {
        const xml::Document doc(bytes);
        return std::string("the tree fitted");
      },
      limits);
  EXPECT_NE(tree.text, "the tree fitted");
}

}  // namespace
