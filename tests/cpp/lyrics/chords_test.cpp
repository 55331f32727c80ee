/*
 * Fixes what counts as a chord and how chords move by semitones. Single tokens are accepted or
 * refused first, then transposed one at a time by a shift already brought into range.
 * semitone_shift is checked for turning a signed change into such a shift, and transpose_body for
 * moving the chords of a whole body while leaving its other text as it was.
 */
#include "lyrics/chords.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace lyrics {
namespace {

// The longest tokens here have 14 characters, such as "Cmaj7(add9)/G#". The row of "°" signs takes
// more bytes than that, so the limit counts characters.
TEST(ChordToken, Accepts) {
  for (const char* t : {"C", "A", "G", "Am7", "F#m7b5", "Cmaj7", "Csus4", "C(add9)", "Bb/D", "Am/G", "C°", "Cø7",
                        "E♭", "F♯m", "N.C.", "CM7", "Cm(maj7)", "Cmin", "Cdim7", "Caug", "C+", "C7-9", "C6,9",
                        "D/F#/A", "C#b#", "Cmaj7(add9)/G#", "C°°°°°°°°°°°°°"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(is_chord_token(t));
  }
}

// The whole token has to match, in the right case: a stray space or line break, an unknown quality
// or a slash without a note after it is enough to refuse it. One more character than the longest
// accepted form fails too.
TEST(ChordToken, Rejects) {
  for (const char* t : {"H", "c", "Cx", "Hallelujah", "", "CMaj7", "C/9", "C/", "Bb/", "N.C", "n.c.", " C", "C ",
                        "Intro", "x2", "Refrain", "Cmajor", "C/c", "Am7 ", "C\n", "Cmaj7(add9)/G#b",
                        "C°°°°°°°°°°°°°°", "[G]", "C♮"}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(is_chord_token(t));
  }
}

TEST(TransposeChord, Cases) {
  const struct {
    const char* chord;
    // Semitones upward, from 1 to 11 in these rows; down one is written as 11.
    int s;
    // "Ab" and "G#" up 5 reach the same pitch but give "Db" and "C#".
    const char* want;
  } cases[] = {
      // Up a whole tone
      {"G", 2, "A"}, {"Em7", 2, "F#m7"}, {"Bb", 2, "C"}, {"F#m", 2, "G#m"}, {"D/F#", 2, "E/G#"},
      {"Eb/G", 2, "F/A"}, {"B", 2, "C#"}, {"C/Bb", 2, "D/C"},
      // The chord's own accidental picks the names
      {"Gb", 1, "G"}, {"F#", 1, "G"}, {"Db", 2, "Eb"}, {"C#", 2, "D#"}, {"C", 3, "Eb"}, {"C", 1, "C#"},
      {"Db", 1, "D"}, {"Ab", 1, "A"}, {"Ab", 3, "B"}, {"Ab", 4, "C"}, {"Ab", 5, "Db"}, {"G#", 5, "C#"},
      {"E♭", 2, "F"}, {"F♯m", 1, "Gm"}, {"E♭", 1, "E"}, {"D♭", 1, "D"},
      // Root first, then bass, decides the table; both roots use it
      {"C/Bb", 1, "Db/B"}, {"C/F#", 1, "C#/G"}, {"F#/Bb", 1, "G/B"}, {"Bb/F#", 1, "B/G"},
      // Wrapping and quality copied
      {"B#", 1, "C#"}, {"Cb", 1, "C"}, {"B", 1, "C"}, {"Am7/G", 3, "Cm7/Bb"}, {"F#m7b5", 11, "Fm7b5"},
      {"Cm(maj7)", 11, "Bm(maj7)"}, {"Csus4", 7, "Gsus4"},
      {"N.C.", 5, "N.C."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chord) + " +" + std::to_string(c.s));
    EXPECT_EQ(transpose_chord(c.chord, c.s), c.want);
  }
}

// The % operator keeps the sign of its left side, so -13 % 12 is -1 and needs 12 added to give 11.
// LLONG_MIN leaves -8 and so 4; it cannot be negated first without overflow.
TEST(SemitoneShift, NonNegativeRemainder) {
  const struct {
    long long change;
    int want;
  } cases[] = {{0, 0}, {1, 1}, {-1, 11}, {-2, 10}, {12, 0}, {14, 2}, {24, 0}, {-12, 0}, {-13, 11},
               {LLONG_MAX, 7}, {LLONG_MIN, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    EXPECT_EQ(semitone_shift(c.change), c.want);
  }
}

// The "@C" key, bare letters, non-chord brackets and the unclosed "[G" stay put, while a chord on
// a "~" line moves. Changes of -1 and 11 give the same body, and whole octaves give it back
// unchanged.
TEST(TransposeBody, OnlyChordTokensMove) {
  const std::string body = "#Verse 1 @C\n[C]Amazing [F]grace [Intro] [x2] [N.C.]\n[G/B]C D [[C] [C/9] [G\n~ [C] too";
  const struct {
    long long change;
    std::string want;
  } cases[] = {
      {-1, "#Verse 1 @C\n[B]Amazing [E]grace [Intro] [x2] [N.C.]\n[F#/Bb]C D [[B] [C/9] [G\n~ [B] too"},
      {11, "#Verse 1 @C\n[B]Amazing [E]grace [Intro] [x2] [N.C.]\n[F#/Bb]C D [[B] [C/9] [G\n~ [B] too"},
      {2, "#Verse 1 @C\n[D]Amazing [G]grace [Intro] [x2] [N.C.]\n[A/C#]C D [[D] [C/9] [G\n~ [D] too"},
      {0, body},
      {12, body},
      {-24, body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    EXPECT_EQ(transpose_body(body, c.change), c.want);
  }
}

TEST(TransposeBody, BracketsInsideBracketsAndLongBracketTexts) {
  const struct {
    std::string body, want;
  } cases[] = {
      {"[a[b[G]x", "[a[b[A]x"},
      {"[x][G] [y]", "[x][A] [y]"},
      {"[[[[G]]]]\n[[C]", "[[[[A]]]]\n[[D]"},
      {"[Cmmmmmmmmmmmmm] [Cmmmmmmmmmmmmmm]", "[Dmmmmmmmmmmmmm] [Cmmmmmmmmmmmmmm]"},
      {"[" + std::string(100000, '[') + "G]", "[" + std::string(100000, '[') + "A]"},
  };
  for (const auto& c : cases) {
    // Cuts the label short, since the last row is over 100000 characters long.
    SCOPED_TRACE(c.body.substr(0, 40));
    EXPECT_EQ(transpose_body(c.body, 2), c.want);
  }
}

}  // namespace
}  // namespace lyrics
