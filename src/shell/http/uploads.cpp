/*
 * Takes in files that a browser page sends in pieces, keeps each in a folder of its own under one
 * root, and hands out the path once the last byte is on disk. A begin request yields an id, pieces
 * must then follow in strict offset order, and the last one answers with the path. One mutex
 * guards the table of uploads, but disk writes of pieces happen outside it, with a per-upload flag
 * holding off removal meanwhile. The routes at the end turn requests into these calls and each
 * UploadError into its status and text.
 */
#include "shell/http/uploads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <set>
#include <vector>

#include "shell/http/guarded_server.h"
#include "shell/web.h"
#include "shell/web_policy.h"
#include "util/files.h"
#include "util/json.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

// The commands that copy the files they are given into the library: once one of them has
// succeeded, the uploaded copies it named are of no more use.
const std::set<std::string, std::less<>> kImporters = {"import_media_paths", "import_songs", "import_bible",
                                                       "import_theme"};

std::string quote_name(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The file's own name: the last part of what the page sent, which must be a plain name.
std::string plain_name(std::string_view sent) {
  // Both separators count, whatever system the page runs on: "C:\clips\a.mp4" becomes "a.mp4", and
  // "songs/" leaves an empty name, which is refused.
  const std::size_t cut = sent.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? sent : sent.substr(cut + 1));
  if (name.empty() || name == "." || name == "..") throw UploadError(400, "A file without a name cannot be brought in.");
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass; as signed values they
  // would be negative and fall under 0x20.
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7f) throw UploadError(400, "The file name " + quote_name(sent) + " cannot be used.");
  // Counts bytes, not characters, so a name in a non-Latin script reaches the limit sooner.
  if (name.size() > 255) throw UploadError(400, "The file name " + quote_name(sent) + " is too long.");
  return name;
}

std::string gigabytes(std::uint64_t bytes) {
  // Whole units of 2^30 bytes, rounded down: the default limit of 4 << 30 reads "4 GB".
  const std::uint64_t whole = bytes >> 30;
  return std::to_string(whole) + " GB";
}

// Loops because pwrite may take only part of the data: of 10 bytes at offset 100, a first write of
// 6 leaves 4 to go at 106. On false, errno still holds the reason, so the caller must read it at
// once.
bool write_all_at(int fd, std::string_view data, std::uint64_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

// The root is made absolute because release_after compares paths as text. It must belong to this
// object alone: all its contents are deleted here and in the destructor. Errors are not reported
// here; a folder that cannot be made shows up in begin().
Uploads::Uploads(fs::path root, UploadLimits limits) : m_root(fs::absolute(std::move(root))), m_limits(limits) {
  // Left by a run that ended without tidying up (killed, or the computer went off): no
  // page is waiting for any of it.
  std::error_code ec;
  fs::remove_all(m_root, ec);
  fs::create_directories(m_root, ec);
}

Uploads::~Uploads() {
  std::error_code ec;
  fs::remove_all(m_root, ec);
}

std::size_t Uploads::count() const {
  std::lock_guard lock(m_mutex);
  return m_uploads.size();
}

std::string Uploads::begin(std::string_view sent_name, std::uint64_t size) {
  const std::string name = plain_name(sent_name);
  if (size > m_limits.max_size)
    throw UploadError(413, quote_name(name) + " is too large to bring in: files up to " + gigabytes(m_limits.max_size) +
                               " can be imported here.");
  std::lock_guard lock(m_mutex);
  std::size_t unfinished = 0;
  // Finished uploads waiting for their import do not count towards the limit.
  for (const auto& [id, u] : m_uploads) unfinished += u.finished ? 0 : 1;
  if (unfinished >= m_limits.max_unfinished)
    throw UploadError(503, "Too many files are being brought in at once. Wait until they are in, then try again.");
  // The length must agree with the {32} in the route patterns below, or no piece would reach its
  // upload.
  const std::string id = web::new_token().substr(0, 32);
  Upload u;
  u.dir = m_root / id;
  u.file = u.dir / name;
  u.size = size;
  u.touched = Clock::now();
  std::error_code ec;
  fs::create_directories(u.dir, ec);
  // The file is created empty here, readable by its owner only, and O_EXCL refuses one that
  // already exists. write_piece opens it without O_CREAT and so relies on this step.
  const int fd = ec ? -1 : ::open(u.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // The message is built before the clean-up, which overwrites ec and may change errno.
    const std::string why = ec ? files::os_message(ec) : files::os_message(errno);
    fs::remove_all(u.dir, ec);
    throw UploadError(500, "Could not make room for " + quote_name(name) + " in " + m_root.string() + ": " + why);
  }
  ::close(fd);
  // An empty file needs no bytes, so it is finished at once. Its path still comes from
  // write_piece: an empty piece at offset 0 passes the checks and returns it.
  if (size == 0) u.finished = true;
  m_uploads.emplace(id, std::move(u));
  return id;
}

// The reference holds only while the lock is held or the upload is marked as writing. A cancelled
// upload whose last write is still running already counts as gone.
Uploads::Upload& Uploads::find(const std::string& id) {
  const auto it = m_uploads.find(id);
  if (it == m_uploads.end() || it->second.cancelled)
    throw UploadError(404, "That file is no longer being brought in (it was cancelled, or no piece of it came for too long).");
  return it->second;
}

// The busy test comes first, since received does not yet include a piece that is still being
// written.
void Uploads::check_locked(const Upload& u, std::uint64_t offset, std::uint64_t length) {
  const std::string name = quote_name(u.file.filename().string());
  if (u.writing) throw UploadError(409, name + " is already receiving a piece.");
  if (offset != u.received)
    throw UploadError(409, name + " arrived out of order: a piece for byte " + std::to_string(offset) +
                               " came where byte " + std::to_string(u.received) + " was next.");
  // Subtracting cannot wrap, as received never exceeds size, whereas offset + length could
  // overflow. With size 10 and 8 received, a piece of 3 is more than the 2 left and gets 413.
  if (length > u.size - u.received)
    throw UploadError(413, name + " is larger than the " + std::to_string(u.size) + " bytes it was said to be.");
}

// Reserves nothing: another piece may get in before this one is written, so write_piece checks
// again.
void Uploads::check_piece(const std::string& id, std::uint64_t offset, std::uint64_t length) {
  std::lock_guard lock(m_mutex);
  check_locked(find(id), offset, length);
}

std::optional<fs::path> Uploads::write_piece(const std::string& id, std::uint64_t offset, std::string_view data) {
  fs::path file;
  {
    std::lock_guard lock(m_mutex);
    Upload& u = find(id);
    // A 409 leaves the upload as it was, so the page can go on from the right byte. A 413 is
    // reached only when no piece is being written, so removing the upload here pulls no file from
    // under a writer.
    try {
      check_locked(u, offset, data.size());
    } catch (const UploadError& e) {
      // A piece sent without its length announced, larger than the file was said to be:
      // what came so far cannot be the file.
      if (e.status() == 413) remove_locked(m_uploads.find(id));
      throw;
    }
    // From here until the flag is cleared, the entry stays in the map and other pieces for it are
    // turned away, which is what makes the unlocked write below possible.
    u.writing = true;
    file = u.file;
  }
  // Written outside the lock: other uploads go on meanwhile.
  int err = 0;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 || !write_all_at(fd, data, offset)) err = errno;
  // Closing can report a write error that came late; it counts only if nothing failed earlier, so
  // the first cause is the one told.
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;

  std::lock_guard lock(m_mutex);
  const auto it = m_uploads.find(id);
  Upload& u = it->second;  // only cancel() and remove_idle() remove, and both leave a writing upload be
  u.writing = false;
  // Idle time runs from the end of the write, so a slow disk does not use it up.
  u.touched = Clock::now();
  // The cancel came during the write and left the removal to this thread. It wins even if this was
  // the last piece.
  if (u.cancelled) {
    remove_locked(it);
    throw UploadError(404, "That file is no longer being brought in (it was cancelled).");
  }
  if (err != 0) {
    const std::string name = quote_name(u.file.filename().string());
    remove_locked(it);
    throw UploadError(500, "Could not save " + name + " for importing: " + files::os_message(err));
  }
  // Counted only once the bytes are written. For a size of 10, a piece of 6 gives nothing back,
  // and the next 4 bring received to 10 and return the path.
  u.received += data.size();
  if (u.received < u.size) return std::nullopt;
  u.finished = true;
  return u.file;
}

// Needs the lock held, a valid iterator and no write in progress. It ends every reference to the
// entry, so callers copy what they need first. The entry goes even if its folder cannot be
// deleted; the destructor tries again.
void Uploads::remove_locked(std::map<std::string, Upload>::iterator it) {
  std::error_code ec;
  fs::remove_all(it->second.dir, ec);
  m_uploads.erase(it);
}

void Uploads::cancel(const std::string& id) {
  std::lock_guard lock(m_mutex);
  const auto it = m_uploads.find(id);
  if (it == m_uploads.end()) return;
  if (it->second.writing) it->second.cancelled = true;  // the writer removes it when done
  else remove_locked(it);
}

void Uploads::remove_idle(Clock::time_point now) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_uploads.begin(); it != m_uploads.end();) {
    const Upload& u = it->second;
    // Taken before the removal, which invalidates the current iterator.
    const auto next = std::next(it);
    if (!u.finished && !u.writing && now - u.touched >= m_limits.idle_time) remove_locked(it);
    it = next;
  }
}

void Uploads::release_after(std::string_view command, std::string_view args, std::string_view answer) {
  if (!kImporters.contains(command)) return;
  // Parsing without exceptions turns malformed text into a discarded value, which is not an
  // object, so the uploads are kept.
  const auto envelope = json::parse(answer, nullptr, false);
  if (!envelope.is_object() || envelope.value("ok", false) != true) return;
  const auto parsed = json_depth_within(args) ? json::parse(args, nullptr, false) : json();
  if (!parsed.is_structured()) return;
  // Walks the arguments with its own stack instead of recursion. The pointers stay good because
  // parsed is not changed meanwhile.
  std::vector<const json*> todo{&parsed};
  std::set<std::string> named;
  while (!todo.empty()) {
    const json* j = todo.back();
    todo.pop_back();
    // Gathers string values at any depth but not object keys, so it need not know which argument
    // holds the paths. Strings that are not paths simply match no upload.
    if (j->is_string()) named.insert(j->get<std::string>());
    else if (j->is_structured())
      for (const auto& item : *j) todo.push_back(&item);
  }
  std::lock_guard lock(m_mutex);
  for (auto it = m_uploads.begin(); it != m_uploads.end();) {
    const auto next = std::next(it);
    // The text must equal the path write_piece handed out; the same file spelled another way stays
    // until the shell stops.
    if (it->second.finished && !it->second.writing && named.contains(it->second.file.string())) remove_locked(it);
    it = next;
  }
}

// ---- routes ------------------------------------------------------------------------------

namespace {

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

void answer(httplib::Response& res, const ordered_json& value) {
  // The replace handler puts a substitute character where a value, such as a path, is not valid
  // UTF-8; by default dump would throw.
  res.set_content(ordered_json{{"ok", true}, {"value", value}}.dump(-1, ' ', false, json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

// Accepts only plain decimal digits that fill the whole text and fit in 64 bits: "12x", "-1", "+1"
// and an empty text all give nothing.
std::optional<std::uint64_t> number(const std::string& text) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace

// The handlers keep references to server and uploads, so both must outlive the serving of
// requests. Each handler sets the common headers first, so that refusals carry them too.
void add_upload_routes(GuardedServer& server, Uploads& uploads, void (*headers)(httplib::Response&)) {
  const std::string base(web::kUploadPath);
  server.Post(base, [&server, &uploads, headers](const httplib::Request& req, httplib::Response& res,
                                                  const httplib::ContentReader& reader) {
    headers(res);
    std::string body;
    if (!server.read_body(req, res, reader, body)) return;
    // A name and a number: nothing larger or nested is ever a description of a file.
    const auto j = body.size() <= 4096 && json_depth_within(body, 2) ? json::parse(body, nullptr, false) : json();
    // A size of -5 or 1.5 is parsed as a signed or floating number and is refused here.
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || !j.contains("size") ||
        !j["size"].is_number_unsigned())
      return refuse(res, 400, "The file to bring in was not described (its name and size are needed).");
    try {
      answer(res, {{"id", uploads.begin(j["name"].get<std::string>(), j["size"].get<std::uint64_t>())}});
    } catch (const UploadError& e) {
      refuse(res, e.status(), e.what());
    }
  });
  server.Post(base + "/([0-9a-f]{32})", [&server, &uploads, headers](const httplib::Request& req,
                                                                      httplib::Response& res,
                                                                      const httplib::ContentReader& reader) {
    headers(res);
    const std::string id = req.matches[1];
    const auto offset = number(req.get_param_value("offset"));
    if (!offset) return refuse(res, 400, "The piece does not say where in its file it belongs.");
    // Without a usable length the check runs with 0, which tests only the id, the order and
    // whether the upload is busy; write_piece then judges the real size.
    const auto length = req.has_header("Content-Length") ? number(req.get_header_value("Content-Length"))
                                                         : std::optional<std::uint64_t>(0);
    try {
      // Refused before it is read: nothing of a piece that cannot fit is taken in.
      uploads.check_piece(id, *offset, length.value_or(0));
    } catch (const UploadError& e) {
      return refuse(res, e.status(), e.what());
    }
    std::string piece;
    if (!server.read_body(req, res, reader, piece)) {
      // Broken off, or more than a piece may be: the file is not coming whole.
      uploads.cancel(id);
      return;
    }
    try {
      const auto path = uploads.write_piece(id, *offset, piece);
      // Equals the upload's own count, since the offset was checked against it, and is the offset
      // the next piece must carry.
      ordered_json value = {{"received", *offset + piece.size()}};
      if (path) value["path"] = path->string();
      answer(res, value);
    } catch (const UploadError& e) {
      refuse(res, e.status(), e.what());
    }
  });
  server.Post(base + "/([0-9a-f]{32})/cancel", [&server, &uploads, headers](const httplib::Request& req,
                                                                             httplib::Response& res,
                                                                             const httplib::ContentReader& reader) {
    headers(res);
    std::string body;
    if (!server.read_body(req, res, reader, body)) return;
    uploads.cancel(req.matches[1]);
    // An unknown id gets the same answer, so cancelling twice is no error.
    answer(res, nullptr);
  });
}

}  // namespace shell
