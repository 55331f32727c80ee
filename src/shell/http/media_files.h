#pragma once
// Answering a request for a file of the media folder over HTTP, the same way in both
// shells (the browser shell's /__asset/ route and the desktop shell's media server):
// only files below the media folder, streamed in pieces with byte ranges, so a player can
// seek in a two-hour video without the file ever being held in memory.
#include <httplib.h>

#include <filesystem>
#include <string_view>

#include "shell/web_policy.h"

namespace shell {

// Sets `res` up to stream the file named by `encoded_path` (percent-encoded, absolute,
// as the pages' convertFileSrc makes it), or the one piece of it that the request's Range
// header asks for (416 when none of it is in the file), and answers ok; any other answer
// leaves `res` for the caller to refuse. The server must leave ranges to its handlers
// (GuardedServer does).
web::Access serve_media_file(const std::filesystem::path& media_root, std::string_view encoded_path,
                             const httplib::Request& req, httplib::Response& res);

}  // namespace shell
