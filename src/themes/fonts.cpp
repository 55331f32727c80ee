#include "themes/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "util/unicode.h"

namespace themes {
namespace {

namespace fs = std::filesystem;

// A face can draw a script when its character map has all three characters: for the
// Indic scripts the letter KA, the virama and the vowel sign AA, which together show the
// font can shape a conjunct and a vowel sign, not just show isolated letters.
struct ScriptTest {
  const char* code;
  char32_t chars[3];
};
constexpr ScriptTest kScriptTests[] = {
    {"latin", {0x0041, 0x0061, 0x0067}}, {"ml", {0x0D15, 0x0D4D, 0x0D3E}}, {"ta", {0x0B95, 0x0BCD, 0x0BBE}},
    {"te", {0x0C15, 0x0C4D, 0x0C3E}},    {"kn", {0x0C95, 0x0CCD, 0x0CBE}}, {"hi", {0x0915, 0x094D, 0x093E}},
    {"bn", {0x0995, 0x09CD, 0x09BE}},    {"gu", {0x0A95, 0x0ACD, 0x0ABE}}, {"pa", {0x0A15, 0x0A4D, 0x0A3E}},
    {"or", {0x0B15, 0x0B4D, 0x0B3E}},    {"si", {0x0D9A, 0x0DCA, 0x0DCF}},
};

bool is_font_file(const fs::path& p) {
  std::string ext = p.extension().string();
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".ttf" || ext == ".ttc" || ext == ".otf" || ext == ".otc";
}

// Font files under a folder, in byte order of their paths so a scan is repeatable.
std::vector<fs::path> font_files(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (is_font_file(it->path()) && it->is_regular_file(fec)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Library {
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Library() {
    if (lib) FT_Done_FreeType(lib);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

struct FaceCloser {
  void operator()(FT_Face f) const noexcept { FT_Done_Face(f); }
};
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

Face open_face(FT_Library lib, const fs::path& file, FT_Long index) {
  FT_Face f = nullptr;
  if (FT_New_Face(lib, file.c_str(), index, &f) != 0) return nullptr;
  return Face(f);
}

std::vector<std::string> scripts_of(FT_Face face) {
  std::vector<std::string> out;
  // FreeType picks a Unicode map when the font has one; a font without one draws none of
  // our scripts.
  if (!face->charmap || face->charmap->encoding != FT_ENCODING_UNICODE) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return out;
  }
  for (const auto& t : kScriptTests) {
    bool all = true;
    for (char32_t c : t.chars) all = all && FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0;
    if (all) out.push_back(t.code);
  }
  return out;
}

}  // namespace

void to_json(ordered_json& j, const SystemFont& f) {
  j = ordered_json::object();
  j["name"] = f.name;
  j["scripts"] = f.scripts;
}

std::vector<SystemFont> scan_fonts(const std::vector<fs::path>& folders) {
  Library ft;
  if (!ft.lib) return {};
  std::vector<SystemFont> fonts;
  std::map<std::string, std::size_t> index_of;  // family name → entry in fonts
  std::set<fs::path> seen;                      // a folder listed twice is scanned once
  for (const auto& folder : folders) {
    for (const auto& file : font_files(folder)) {
      std::error_code ec;
      const fs::path key = fs::weakly_canonical(file, ec);
      if (!seen.insert(ec ? file : key).second) continue;
      Face first = open_face(ft.lib, file, 0);
      if (!first) continue;
      const FT_Long faces = std::max<FT_Long>(first->num_faces, 1);
      for (FT_Long i = 0; i < faces; ++i) {
        Face face = i == 0 ? std::move(first) : open_face(ft.lib, file, i);
        if (!face || !face->family_name) continue;
        const std::string name = unicode::trim(face->family_name);
        if (name.empty() || name[0] == '.') continue;
        const auto scripts = scripts_of(face.get());
        const auto [it, added] = index_of.try_emplace(name, fonts.size());
        if (added) {
          fonts.push_back({name, scripts});
          continue;
        }
        auto& have = fonts[it->second].scripts;
        for (const auto& s : scripts)
          if (std::find(have.begin(), have.end(), s) == have.end()) have.push_back(s);
      }
    }
  }
  std::vector<std::pair<std::string, SystemFont>> keyed;
  keyed.reserve(fonts.size());
  for (auto& f : fonts) keyed.emplace_back(unicode::to_lower(f.name), std::move(f));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SystemFont> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

std::vector<fs::path> system_font_folders() {
  std::vector<fs::path> out;
  FcConfig* config = FcInitLoadConfig();
  if (!config) return out;
  if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
    while (FcChar8* dir = FcStrListNext(dirs)) out.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(dirs);
  }
  FcConfigDestroy(config);
  return out;
}

std::vector<SystemFont> list_system_fonts() {
  // A function-local static: the first call scans, concurrent first calls block until it
  // is done, and every later call answers the same list.
  static const std::vector<SystemFont> fonts = scan_fonts(system_font_folders());
  return fonts;
}

}  // namespace themes
