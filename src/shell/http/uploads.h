#pragma once
// Files a page of the browser shell brings in. A browser never tells a page where a file it
// chose or dropped lies, so the page sends the file itself, and the importers (which take
// paths, as in the desktop program) read it from a temporary copy here:
//   <data folder>/uploads/<id>/<the file's own name>
// The file's own name is kept, so every importer names the file as the operator knows it.
//
// A file comes in pieces, each a request of its own that the server's body limit bounds,
// written to disk as it arrives: however large the file (up to max_size), no more than one
// piece of it is ever in memory. Only a finished upload has a path that is handed out.
// What is removed, and when:
//   - an upload whose piece broke off, or that the page cancelled, at once;
//   - an unfinished upload that no piece reached for idle_time (the page went away);
//   - a finished one once an import that copies files into the library used it;
//   - everything when the shell stops, and whatever an earlier run left when it starts.
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shell {

class GuardedServer;

struct UploadLimits {
  std::uint64_t max_size = std::uint64_t{4} << 30;  // 4 GB: a long video
  std::size_t max_unfinished = 16;                   // a page sends its files one at a time
  std::chrono::milliseconds idle_time{60'000};
};

// A refusal: the HTTP status and a sentence for the operator.
class UploadError : public std::runtime_error {
 public:
  UploadError(int status, const std::string& text) : std::runtime_error(text), m_status(status) {}
  int status() const { return m_status; }

 private:
  int m_status;
};

class Uploads {
 public:
  using Clock = std::chrono::steady_clock;

  // `root` is made if missing; whatever an earlier run left in it is removed.
  explicit Uploads(std::filesystem::path root, UploadLimits limits = {});
  ~Uploads();  // removes every upload
  Uploads(const Uploads&) = delete;
  Uploads& operator=(const Uploads&) = delete;

  const UploadLimits& limits() const { return m_limits; }
  const std::filesystem::path& root() const { return m_root; }

  // A new upload of a file called `name` (only its last part counts: a name never leads
  // anywhere but into the upload's own folder) that will be `size` bytes long. Returns its
  // id. Throws UploadError.
  std::string begin(std::string_view name, std::uint64_t size);
  // Before a piece is read: whether `length` bytes at `offset` may come next. Throws
  // UploadError (the upload stays as it was).
  void check_piece(const std::string& id, std::uint64_t offset, std::uint64_t length);
  // Writes the next piece. Returns the file's path once the last byte is in. Throws
  // UploadError; a piece that cannot be written ends the upload.
  std::optional<std::filesystem::path> write_piece(const std::string& id, std::uint64_t offset,
                                                   std::string_view data);
  // Removes the upload, finished or not (nothing when the id is unknown).
  void cancel(const std::string& id);
  // After a command answered: when it is one that copies the files it names into the
  // library and it succeeded, the finished uploads its arguments name are removed. (A failed
  // import keeps them, so the operator can try again, say under another abbreviation.)
  void release_after(std::string_view command, std::string_view args, std::string_view answer);
  // Removes the unfinished uploads that no piece reached since `now - idle_time`.
  void remove_idle(Clock::time_point now);

  std::size_t count() const;

 private:
  struct Upload {
    std::filesystem::path dir;
    std::filesystem::path file;
    std::uint64_t size = 0;
    std::uint64_t received = 0;
    bool finished = false;
    bool writing = false;    // a piece is being written (outside the lock)
    bool cancelled = false;  // … and the upload is to go once it is
    Clock::time_point touched;
  };

  Upload& find(const std::string& id);  // with m_mutex held; throws UploadError
  static void check_locked(const Upload& u, std::uint64_t offset, std::uint64_t length);
  void remove_locked(std::map<std::string, Upload>::iterator it);

  std::filesystem::path m_root;
  UploadLimits m_limits;
  mutable std::mutex m_mutex;
  std::map<std::string, Upload> m_uploads;  // guarded by m_mutex
};

// The routes, below web::kUploadPath (each passes the shell's guard first, as every route):
//   POST <path>                    {"name", "size"}      → {"ok":true,"value":{"id"}}
//   POST <path>/<id>?offset=N      the piece's bytes     → {"ok":true,"value":{"received","path"?}}
//   POST <path>/<id>/cancel                              → {"ok":true,"value":null}
// A refusal is its status with a sentence as plain text. `headers` adds the shell's common
// headers to every answer.
void add_upload_routes(GuardedServer& server, Uploads& uploads, void (*headers)(httplib::Response&));

}  // namespace shell
