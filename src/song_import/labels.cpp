#include "song_import/labels.h"

#include "util/unicode.h"

namespace song_import {

std::string label_for(std::string_view name) {
  const std::string trimmed = unicode::trim(name);
  if (trimmed.empty()) return {};
  const char kind = static_cast<char>(trimmed[0] | 0x20);
  const std::string rest = unicode::trim(std::string_view(trimmed).substr(1));
  // The rest must start with a digit ("v1", "v1a"); otherwise the name is a word ("Coda").
  if (!rest.empty() && !(rest[0] >= '0' && rest[0] <= '9')) return trimmed;
  const char* word = nullptr;
  switch (kind) {
    case 'v': word = "Verse"; break;
    case 'c': word = "Chorus"; break;
    case 'b': word = "Bridge"; break;
    case 'p': word = "Pre-Chorus"; break;
    case 'e': word = "Ending"; break;
    case 'i': word = "Intro"; break;
    case 'o': word = "Outro"; break;
    case 't': word = "Tag"; break;
    default: return trimmed;
  }
  return rest.empty() ? std::string(word) : std::string(word) + " " + rest;
}

}  // namespace song_import
