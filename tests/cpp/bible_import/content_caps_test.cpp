// What a small file can expand to is capped while it is read (bible_store/limits.h): a
// verse's length, the verses of a chapter and of a Bible, the names a file gives. Each
// hostile input is read in a child process whose address space is capped, so a reader that
// swells before it refuses fails here as an error rather than as a slow machine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "bible_import/source.h"
#include "core/errors.h"
#include "test_archives.h"

#if defined(__SANITIZE_ADDRESS__)
#define CW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CW_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using test_archives::make_archive;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// read_bible_bytes in a child process limited to 1 GB of address space (the sanitizers
// reserve far more than that up front, so there the limit is left off): answers the
// refusal's text, "(read without complaint)", "(out of memory)", or how the child died.
std::string refusal_in_child(const std::string& name, const std::string& bytes) {
  int fds[2];
  if (::pipe(fds) != 0) return "(no pipe)";
  const pid_t pid = ::fork();
  if (pid < 0) return "(no fork)";
  if (pid == 0) {
    ::close(fds[0]);
#ifndef CW_ADDRESS_SANITIZER
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    std::string out;
    try {
      bible_import::read_bible_bytes(name, bytes);
      out = "(read without complaint)";
    } catch (const core::CommandError& e) {
      out = e.what();
    } catch (const std::bad_alloc&) {
      out = "(out of memory)";
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "(child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  return out;
}

// Chapters 1..250 of 1000 one-word verses each: 250,000 verses in about 2 MB of USFM.
std::string full_book(const char* code) {
  std::string out = std::string("\\id ") + code + "\n";
  for (int c = 1; c <= 250; ++c) {
    out += "\\c " + std::to_string(c) + "\n";
    for (int v = 1; v <= 1000; ++v) out += "\\v " + std::to_string(v) + " a\n";
  }
  return out;
}

TEST(ContentCaps, OutsizedContentIsRefusedWhileItIsRead) {
  const std::string sixty_mb_verse = repeat("word ", 12 << 20);
  const std::string nine_mb = repeat("word ", 9 << 17);  // under the XML parser's own limit of a text node
  const struct {
    const char* what;
    std::string name, bytes, want_start, want_end;
  } cases[] = {
      {"a verse of 60 MB in a zip", "bible.zip",
       make_archive("zip", {{"gen.usfm", "\\id GEN\n\\c 1\n\\v 1 " + sixty_mb_verse + "\n\\v 2 b"}}),
       "In gen.usfm at line 3, verse GEN 1:1 is longer than 64 KB; no Bible verse comes near that.", ""},
      {"one verse number given two million times, joined into one", "bible.zip",
       make_archive("zip", {{"gen.usfm", "\\id GEN\n\\c 1\n" + repeat("\\v 1 word\n", 2 << 20)}}),
       "In gen.usfm at line ", ", verse GEN 1:1 is longer than 64 KB; no Bible verse comes near that."},
      {"a million verses, each a word, in a zip", "bible.zip",
       make_archive("zip", {{"1-gen.usfm", full_book("GEN")}, {"2-exo.usfm", full_book("EXO")},
                            {"3-lev.usfm", full_book("LEV")}, {"4-num.usfm", full_book("NUM")}}),
       // Verse 100,001 is GEN 101:1: line 1 is \id, then 1 + 1000 lines a chapter.
       "In 1-gen.usfm at line 100103, the Bible has more than 100000 verses; no Bible has that many.", ""},
      {"a book title of 60 MB", "gen.usfm", "\\id GEN\n\\h " + sixty_mb_verse + "\n\\c 1\n\\v 1 a",
       "In gen.usfm at line 2, the \\h line is longer than 128 KB.", ""},
      {"an OSIS verse of 9 MB", "big.xml",
       "<osis>\n<osisText>\n<div type=\"book\" osisID=\"Gen\">\n<verse osisID=\"Gen.1.1\">" + nine_mb +
           "</verse></div></osisText></osis>",
       "In big.xml at line 4, verse GEN 1:1 is longer than 64 KB; no Bible verse comes near that.", ""},
      {"a Zefania verse of 9 MB", "big.xml",
       "<XMLBIBLE>\n<BIBLEBOOK bnumber=\"1\">\n<CHAPTER cnumber=\"1\">\n<VERS vnumber=\"1\">" + nine_mb +
           "</VERS></CHAPTER></BIBLEBOOK></XMLBIBLE>",
       "In big.xml at line 4, verse GEN 1:1 is longer than 64 KB; no Bible verse comes near that.", ""},
      {"a Zefania book name of 9 MB", "big.xml",
       "<XMLBIBLE>\n<BIBLEBOOK bnumber=\"1\" bname=\"" + nine_mb +
           "\">\n<CHAPTER cnumber=\"1\"><VERS vnumber=\"1\">a</VERS></CHAPTER></BIBLEBOOK></XMLBIBLE>",
       "In big.xml at line 2, the name of GEN is longer than 128 KB.", ""},
      {"a Zefania title of 9 MB", "big.xml",
       "<XMLBIBLE>\n<INFORMATION><title>" + nine_mb +
           "</title></INFORMATION>\n<BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"1\"><VERS vnumber=\"1\">a</VERS>"
           "</CHAPTER></BIBLEBOOK></XMLBIBLE>",
       "In big.xml at line 2, what the file says about the Bible is longer than 128 KB.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = refusal_in_child(c.name, c.bytes);
    if (c.want_end.empty()) {
      EXPECT_EQ(got, c.want_start);
    } else {
      EXPECT_TRUE(got.starts_with(c.want_start) && got.ends_with(c.want_end)) << got;
    }
  }
}

// What the caps allow is read: the last chapter and verse numbers, a verse of just under
// 64 KB, a chapter of 1000 verses.
TEST(ContentCaps, ContentUpToTheCapsIsRead) {
  std::string usfm = "\\id PSA\n\\c 250\n\\v 1000 " + repeat("word ", 13000) + "\n\\c 119\n";
  for (int v = 1; v <= 1000; ++v) usfm += "\\v " + std::to_string(v) + " a\n";
  const auto b = bible_import::read_bible_bytes("psa.usfm", usfm);
  EXPECT_EQ(b.verse_count(), 1001u);
  ASSERT_NE(b.find("PSA", 250, 1000), nullptr);
  EXPECT_EQ(b.find("PSA", 250, 1000)->size(), 13000u * 5 - 1);
  EXPECT_NE(b.find("PSA", 119, 1000), nullptr);
}

}  // namespace
