#pragma once
// Stanza names as song files write them ("v1", "C2", "b") turned into this program's labels,
// so the default hotkeys (1-9, c, b, p, …) come out of the labels by themselves.
#include <string>
#include <string_view>

namespace song_import {

// "v1" → "Verse 1", "c" → "Chorus", "C2" → "Chorus 2", "p" → "Pre-Chorus"; any name that
// is not a letter for a stanza kind and an optional number is kept as it is.
std::string label_for(std::string_view name);

}  // namespace song_import
