#pragma once
// Chords written inline in song bodies ("[G]Amazing [D/F#]grace"): which bracketed texts
// count as chords, and moving chords and keys by semitones. Pure functions, no database.
#include <string>
#include <string_view>

namespace lyrics {

// True when text is a chord token: "N.C.", or a root A-G with an optional accidental
// followed only by bass notes, quality words and the characters chords are written with.
bool is_chord_token(std::string_view text);

// Moves a chord token up by s semitones (1 <= s <= 11). Sharps or flats follow the
// chord's own spelling; a chord without accidentals gets the usual names.
std::string transpose_chord(std::string_view chord, int s);

// The non-negative remainder of a key change (-1 -> 11, 14 -> 2).
int semitone_shift(long long change);

// Rewrites every bracketed chord token in body moved by change semitones; every other
// text, bracketed or not, is copied unchanged. A change that is a multiple of 12 returns
// body as it is.
std::string transpose_body(std::string_view body, long long change);

}  // namespace lyrics
