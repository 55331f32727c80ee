/*
 * Turns a media path into a streamed HTTP answer. The path is resolved, measured and opened first,
 * and res is touched only once all three succeed; after that the library calls the provider for
 * each piece it wants to send.
 */
#include "shell/http/media_files.h"

#include <fstream>
#include <memory>

namespace shell {

web::Access serve_media_file(const std::filesystem::path& media_root, std::string_view encoded_path,
                             httplib::Response& res) {
  const auto r = web::resolve_media(media_root, encoded_path);
  if (r.access != web::Access::ok) return r.access;
  std::error_code ec;
  const auto size = std::filesystem::file_size(r.file, ec);
  if (ec) return web::Access::not_found;
  // Shared with the provider, which the library calls after this function has returned; the last
  // copy closes the file.
  auto file = std::make_shared<std::ifstream>(r.file, std::ios::binary);
  if (!*file) return web::Access::forbidden;
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("X-Content-Type-Options", "nosniff");
  // The library handles Range: it asks for the requested piece and writes the 206 headers.
  res.set_content_provider(
      static_cast<std::size_t>(size), web::mime_type(r.file),
      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buf[65536];
        // A read that ran into the end leaves failbit set, and seekg would then do nothing.
        file->clear();
        file->seekg(static_cast<std::streamoff>(offset));
        while (length > 0) {
          // A length of 150000 goes out as 65536, 65536 and 18928 bytes.
          const std::size_t n = std::min(length, sizeof buf);
          file->read(buf, static_cast<std::streamsize>(n));
          const auto got = static_cast<std::size_t>(file->gcount());
          // Nothing left to read although bytes are still owed, as when the file shrank after it
          // was measured: the transfer is aborted.
          if (got == 0) return false;
          if (!sink.write(buf, got)) return false;
          length -= got;
        }
        return true;
      });
  return web::Access::ok;
}

}  // namespace shell
