#include "themes/theme_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "core/errors.h"
#include "media/import.h"
#include "media/record.h"
#include "themes/store.h"
#include "util/files.h"

namespace themes {
namespace {

using core::CommandError;

constexpr const char* kNotValid = "This is not a valid theme file.";
constexpr const char* kTooManyPictures = "A theme file can hold at most 20 pictures.";

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// ---- picture references --------------------------------------------------------------

// Every picture reference of a theme in the order the file lists pictures: the
// background's, then each top-level image layer followed by its group's image members.
template <class F>
void for_each_picture_ref(Theme& t, F&& fn) {
  fn(t.background.media_id);
  for_each_image_ref(t, fn);
}

// ---- reading -------------------------------------------------------------------------

std::uint32_t read_u32le(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void append_u32le(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Reads the whole file, but never more than `limit` + 1 bytes, so a file that grows after
// it was measured still cannot make us hold more than the limit. Answers nothing when the
// file cannot be read.
std::optional<std::string> read_bounded(const fs::path& path, std::uint64_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owner(f, &std::fclose);
  std::error_code ec;
  const auto expected = std::min<std::uint64_t>(fs::file_size(path, ec), limit);
  std::string out(ec ? 0 : static_cast<std::size_t>(expected), '\0');
  std::size_t have = std::fread(out.data(), 1, out.size(), f);
  out.resize(have);
  // Whatever is there beyond what was measured (or all of it, when measuring failed).
  char buf[1 << 16];
  while (out.size() <= limit) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) break;
    out.append(buf, n);
  }
  if (std::ferror(f)) return std::nullopt;
  return out;
}

// ---- the temporary copy of one picture ------------------------------------------------

// Numbers the temporary picture files of this process, so imports running at the same
// time never write into each other's file.
std::atomic<std::uint64_t> g_next_temp{0};

class TempFile {
 public:
  explicit TempFile(fs::path path) : m_path(std::move(path)) {}
  ~TempFile() { remove(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  void remove() noexcept {
    if (m_path.empty()) return;
    std::error_code ec;
    fs::remove(m_path, ec);
    m_path.clear();
  }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

void write_file(const fs::path& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw files::IoError(files::os_message(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owner(f, &std::fclose);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    throw files::IoError(files::os_message(errno));
  if (std::fclose(owner.release()) != 0) throw files::IoError(files::os_message(errno));
}

// The media import names the file it was handed in its messages; the operator knows the
// picture by its name in the theme file, not by our temporary file's name.
std::string renamed(std::string message, const std::string& temp_name, const std::string& picture) {
  const std::string from = quoted(temp_name), to = quoted(picture);
  for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
    message.replace(at, from.size(), to);
  return message;
}

std::int64_t import_picture(core::Locked<sql::Db>& events, const fs::path& media_dir, const ThemeFilePicture& p) {
  std::error_code ec;
  fs::create_directories(media_dir, ec);
  if (ec) throw files::IoError(files::os_message(ec));
  const std::string temp_name =
      ".cwtheme-" + std::to_string(::getpid()) + "-" + std::to_string(g_next_temp.fetch_add(1)) + ".tmp";
  TempFile temp(media_dir / temp_name);
  write_file(temp.path(), p.bytes);
  try {
    media::StagedImport staged = media::stage_import(media_dir, temp.path());
    temp.remove();
    if (staged.kind() != "image") throw CommandError("The picture " + quoted(p.name) + " is not an image.");
    return events.with([&](sql::Db& db) { return media::commit_import(db, media_dir, std::move(staged), p.name).id; });
  } catch (const CommandError& e) {
    throw CommandError(renamed(e.what(), temp_name, p.name));
  } catch (const files::IoError& e) {
    throw files::IoError(renamed(e.what(), temp_name, p.name));
  }
}

}  // namespace

// ---- format ----------------------------------------------------------------------------

void check_theme_path(const std::string& path) {
  const auto bad = [] { throw CommandError("Choose a .cwtheme file."); };
  // A NUL would cut the path short when it reaches the system, past the checks below.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) bad();
  std::string ext = fs::path(path).extension().string();
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext != ".cwtheme") bad();
}

ThemeFile parse_theme_file(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 8) != kThemeMagic) throw CommandError(kNotValid);
  const std::uint64_t header_len = read_u32le(bytes, 8);
  if (header_len > kMaxThemeHeaderBytes || header_len > bytes.size() - 12) throw CommandError(kNotValid);

  json header;
  try {
    header = parse_outside_json(bytes.substr(12, header_len));
  } catch (const json::exception&) {
    throw CommandError(kNotValid);
  }
  if (!header.is_object()) throw CommandError(kNotValid);
  const auto field = [&](const char* key) -> const json& {
    const auto it = header.find(key);
    if (it == header.end()) throw CommandError(kNotValid);
    return *it;
  };
  const json& format = field("format");
  const json& version = field("version");
  const json& name = field("name");
  const json& theme = field("theme");
  const json& pictures = field("pictures");
  if (!format.is_string() || !version.is_number_integer() || !name.is_string() || !theme.is_object() ||
      !pictures.is_array())
    throw CommandError(kNotValid);

  ThemeFile out;
  try {
    out.theme = decode_theme(theme);
  } catch (const json::exception&) {
    throw CommandError(kNotValid);
  }
  for (const auto& p : pictures) {
    if (!p.is_object()) throw CommandError(kNotValid);
    const auto n = p.find("name");
    const auto b = p.find("bytes");
    if (n == p.end() || b == p.end() || !n->is_string() || !b->is_number_integer()) throw CommandError(kNotValid);
  }
  if (format.get_ref<const std::string&>() != "cwtheme") throw CommandError(kNotValid);
  // An unsigned version above INT64_MAX is also newer than ours.
  if (version.is_number_unsigned() ? version.get<std::uint64_t>() > static_cast<std::uint64_t>(kThemeFileVersion)
                                   : version.get<std::int64_t>() > kThemeFileVersion)
    throw CommandError("This theme file was made by a newer version of the app.");
  if (pictures.size() > kMaxThemePictures) throw CommandError(kTooManyPictures);

  out.name = name.get<std::string>();
  std::size_t at = 12 + static_cast<std::size_t>(header_len);
  for (const auto& p : pictures) {
    const json& b = p["bytes"];
    // Negative lengths and lengths past the end of the file describe bytes that are not there.
    if (!b.is_number_unsigned() && b.get<std::int64_t>() < 0) throw CommandError(kNotValid);
    const std::uint64_t len = b.get<std::uint64_t>();
    if (len > bytes.size() - at) throw CommandError(kNotValid);
    out.pictures.push_back({p["name"].get<std::string>(), bytes.substr(at, static_cast<std::size_t>(len))});
    at += static_cast<std::size_t>(len);
  }
  return out;
}

std::string build_theme_file(const std::string& name, const Theme& theme,
                             const std::vector<std::pair<std::string, std::string>>& pictures) {
  ordered_json header = ordered_json::object();
  header["format"] = "cwtheme";
  header["version"] = kThemeFileVersion;
  header["name"] = name;
  header["theme"] = theme;
  header["pictures"] = ordered_json::array();
  for (const auto& [pname, bytes] : pictures)
    header["pictures"].push_back(ordered_json{{"name", pname}, {"bytes", bytes.size()}});
  const std::string text = header.dump();

  std::uint64_t total = 12 + text.size();
  for (const auto& p : pictures) total += p.second.size();
  if (total > kMaxThemeFileBytes) throw CommandError("This theme's pictures are too large to export.");

  std::string out;
  out.reserve(static_cast<std::size_t>(total));
  out.append(kThemeMagic);
  append_u32le(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
  for (const auto& p : pictures) out.append(p.second);
  return out;
}

// ---- export ----------------------------------------------------------------------------

void export_theme_file(core::Locked<sql::Db>& events, const fs::path& media_dir, std::int64_t id,
                       const std::string& path) {
  check_theme_path(path);

  struct Kept {
    std::int64_t id;
    std::string name;
    std::string file;
  };
  ThemeRow row;
  std::vector<Kept> kept;
  events.with([&](sql::Db& db) {
    bool found = false;
    for (auto& r : read_themes(db)) {
      if (r.id == id) {
        row = std::move(r);
        found = true;
        break;
      }
    }
    if (!found) throw CommandError("Theme not found");

    std::vector<std::int64_t> ids;
    for_each_picture_ref(row.theme, [&](std::optional<std::int64_t>& ref) {
      if (ref && std::find(ids.begin(), ids.end(), *ref) == ids.end()) ids.push_back(*ref);
    });
    // Pictures that left the library, or were never pictures, are dropped silently.
    for (const auto mid : ids) {
      const auto rec = media::read_record(db, media_dir, mid);
      if (rec && rec->kind == "image") kept.push_back({rec->id, rec->name, rec->path});
    }
    if (kept.size() > kMaxThemePictures) throw CommandError(kTooManyPictures);
  });

  // Measured before reading, so a theme whose pictures cannot fit is refused without
  // reading hundreds of megabytes first.
  std::uint64_t sum = 0;
  for (const auto& k : kept) {
    std::error_code ec;
    const auto size = fs::file_size(k.file, ec);
    if (ec) throw CommandError("Could not read the picture " + quoted(k.name) + ".");
    sum += size;
  }
  if (sum > kMaxThemeFileBytes) throw CommandError("This theme's pictures are too large to export.");

  std::vector<std::pair<std::string, std::string>> pictures;
  std::map<std::int64_t, std::int64_t> index_of;
  for (const auto& k : kept) {
    auto bytes = read_bounded(k.file, kMaxThemeFileBytes);
    if (!bytes) throw CommandError("Could not read the picture " + quoted(k.name) + ".");
    index_of[k.id] = static_cast<std::int64_t>(pictures.size());
    pictures.emplace_back(k.name, std::move(*bytes));
  }

  Theme copy = row.theme;
  for_each_picture_ref(copy, [&](std::optional<std::int64_t>& ref) {
    if (!ref) return;
    const auto it = index_of.find(*ref);
    ref = it == index_of.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
  });
  files::write_atomic(path, build_theme_file(row.name, copy, pictures));
}

// ---- import ----------------------------------------------------------------------------

std::int64_t import_theme_file(core::Locked<sql::Db>& events, const fs::path& media_dir, const std::string& path) {
  check_theme_path(path);
  // Opened once and checked as opened: a check by path could pass a file that a FIFO
  // then replaces.
  std::string bytes;
  try {
    bytes = files::read_regular_file(path, kMaxThemeFileBytes, files::Links::follow);
  } catch (const files::NotReadable& e) {
    if (e.why() == files::NotReadable::Why::too_large) throw CommandError("That file is too large to be a theme.");
    throw CommandError("Could not read that file.");
  }

  ThemeFile file = parse_theme_file(bytes);

  // Everything that can refuse the file is checked before the first picture is added,
  // so a refused file leaves nothing behind: the name and theme now, the pictures' kinds
  // and sizes next.
  const std::string name = normalise_theme_name(file.name);
  {
    Theme probe = file.theme;
    validate(probe);
  }
  for (const auto& p : file.pictures) {
    const auto kind = media::detect_kind(p.bytes.substr(0, 16));
    if (!kind || kind->kind != "image") throw CommandError("The picture " + quoted(p.name) + " is not an image.");
    if (p.bytes.size() > media::size_limit("image"))
      throw CommandError(quoted(p.name) + " is larger than " + std::string(media::size_limit_text("image")) + ".");
  }

  std::vector<std::int64_t> ids;
  for (const auto& p : file.pictures) ids.push_back(import_picture(events, media_dir, p));

  for_each_picture_ref(file.theme, [&](std::optional<std::int64_t>& ref) {
    if (!ref) return;
    const bool in_range = *ref >= 0 && static_cast<std::uint64_t>(*ref) < ids.size();
    ref = in_range ? std::optional<std::int64_t>(ids[static_cast<std::size_t>(*ref)]) : std::nullopt;
  });
  return events.with([&](sql::Db& db) { return create_theme(db, name, file.theme); });
}

}  // namespace themes
