#pragma once
// The `import_bible` command: a Bible file read, written as a Bible file of this program's
// own shape and installed exactly as a downloaded one is (checked, read only, removable,
// indexed on its first search). And `inspect_bible_file`, which tells the import form what
// a file says about itself.
#include <filesystem>
#include <string>

#include "bible_import/bible_text.h"
#include "bible_import/source.h"
#include "util/json.h"

namespace bible_store {
class BibleStore;
}

namespace bible_import {

void to_json(ordered_json& j, const AboutFile& a);

// The version id an abbreviation gives: ASCII letters and digits in lower case, each run
// of spaces, hyphens or underscores between them one "_", anything else left out
// ("KJV 1611" → "kjv_1611", "K.J.V." → "kjv"). Empty when nothing is left.
std::string id_from_abbreviation(std::string_view abbr);

// Reads the Bible at path and answers its name, abbreviation and language as far as the
// file tells them (the language also from the script of its text).
AboutFile inspect_bible_file(const std::string& path);

// Imports the Bible at path as a removable version and answers its id. `lang` is a
// language code ("ml") or, for a language the program has no code for, its name.
// Throws core::CommandError with the reason (a missing name, an abbreviation already
// used by an installed version, an unreadable file, …).
std::string import_bible(bible_store::BibleStore& store, const std::string& path, const std::string& name,
                         const std::string& abbr, const std::string& lang, const ReadProgress& progress = {});

}  // namespace bible_import
