#include "shell/http/media_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

namespace shell {

namespace {

struct Piece {
  std::uint64_t first = 0, last = 0;  // both included
};

enum class Ask { whole, piece, none_in_file };

bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What a Range header asks of a file of `size` bytes. Overlapping and adjacent pieces are
// joined, so no byte is sent twice however often it is asked for; pieces that stay apart
// get the whole file (a player asks for one piece at a time, and the whole file is never
// more than a plain request gets). A header this server does not read is ignored, as the
// standard allows: the whole file.
Ask read_range(std::string_view header, std::uint64_t size, Piece& piece) {
  header = trim(header);
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size()) return Ask::whole;
  for (std::size_t i = 0; i < kUnit.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != kUnit[i]) return Ask::whole;
  header.remove_prefix(kUnit.size());
  std::vector<Piece> pieces;
  bool asked = false;
  for (std::size_t from = 0; from <= header.size();) {
    const std::size_t comma = std::min(header.find(',', from), header.size());
    const std::string_view one_range = trim(header.substr(from, comma - from));
    from = comma + 1;
    if (one_range.empty()) continue;  // empty list elements are allowed
    asked = true;
    const std::size_t dash = one_range.find('-');
    if (dash == std::string_view::npos) return Ask::whole;
    std::uint64_t first = 0, last = 0;
    if (dash == 0) {
      // The last n bytes.
      std::uint64_t n = 0;
      if (!parse_number(one_range.substr(1), n)) return Ask::whole;
      if (n == 0 || size == 0) continue;
      first = n >= size ? 0 : size - n;
      last = size - 1;
    } else {
      if (!parse_number(one_range.substr(0, dash), first)) return Ask::whole;
      const std::string_view to = one_range.substr(dash + 1);
      if (to.empty()) {
        last = UINT64_MAX;
      } else if (!parse_number(to, last) || last < first) {
        return Ask::whole;
      }
      if (first >= size) continue;  // starts past the end: not in the file
      last = std::min(last, size - 1);
    }
    pieces.push_back({first, last});
  }
  if (!asked) return Ask::whole;
  if (pieces.empty()) return Ask::none_in_file;
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.first < b.first; });
  Piece joined = pieces.front();
  for (const Piece& p : pieces) {
    if (p.first > joined.last + 1) return Ask::whole;
    joined.last = std::max(joined.last, p.last);
  }
  piece = joined;
  return Ask::piece;
}

}  // namespace

web::Access serve_media_file(const std::filesystem::path& media_root, std::string_view encoded_path,
                             const httplib::Request& req, httplib::Response& res) {
  const auto r = web::resolve_media(media_root, encoded_path);
  if (r.access != web::Access::ok) return r.access;
  std::error_code ec;
  const auto size = std::filesystem::file_size(r.file, ec);
  if (ec) return web::Access::not_found;
  auto file = std::make_shared<std::ifstream>(r.file, std::ios::binary);
  if (!*file) return web::Access::forbidden;
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("X-Content-Type-Options", "nosniff");
  Piece piece{0, size == 0 ? 0 : size - 1};
  switch (read_range(req.get_header_value("Range"), size, piece)) {
    case Ask::none_in_file:
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      res.set_content("The range asked for is not in the file.", "text/plain; charset=utf-8");
      return web::Access::ok;
    case Ask::piece:
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(piece.first) + "-" + std::to_string(piece.last) + "/" +
                                          std::to_string(size));
      break;
    case Ask::whole:
      break;
  }
  const std::uint64_t start = piece.first;
  const std::uint64_t length = size == 0 ? 0 : piece.last - piece.first + 1;
  res.set_content_provider(
      static_cast<std::size_t>(length), web::mime_type(r.file),
      [file, start](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buf[65536];
        file->clear();
        file->seekg(static_cast<std::streamoff>(start + offset));
        while (length > 0) {
          const std::size_t n = std::min(length, sizeof buf);
          file->read(buf, static_cast<std::streamsize>(n));
          const auto got = static_cast<std::size_t>(file->gcount());
          if (got == 0) return false;
          if (!sink.write(buf, got)) return false;
          length -= got;
        }
        return true;
      });
  return web::Access::ok;
}

}  // namespace shell
