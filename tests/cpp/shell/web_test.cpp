/*
 * Checks the rules the shell applies to what its web pages ask for: which media and page files
 * resolve, which Host headers and tokens pass, and what the content policy, MIME types and page
 * configuration say. Most tests walk a table of inputs with the wanted result, and SCOPED_TRACE
 * names the failing row. The file tests share a fixture that builds a real folder tree with
 * symbolic links, since the answers depend on what is on disk. The rest need no fixture, though
 * one reads the pages' own configuration script from the source tree.
 */
#include "shell/web_policy.h"
#include "../temp_dir.h"
#include "uri_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using shell::web::Access;

namespace {

// A fresh folder per test holding a media folder, a file beside it and links.
struct MediaFolder : ::testing::Test {
  // Must be declared before `root`, which is initialised from it; members are built in declaration
  // order.
  cw_test::TempDir tmp{"cw-web"};
  fs::path root = tmp.path(), media, outside;
  void SetUp() override {
    media = root / "data" / "media";
    fs::create_directories(media / "sub");
    outside = root / "data" / "secret.txt";
    std::ofstream(media / "song.jpg") << "jpeg";
    std::ofstream(media / "sub" / "clip.mp4") << "mp4";
    // The name holds a literal "%20", which encodes to "%2520". Decoding once gives the name back;
    // decoding twice would turn it into a space and miss the file.
    std::ofstream(media / "name with space %20.png") << "png";
    std::ofstream(outside) << "secret";
    fs::create_symlink(outside, media / "leak.txt");
    // Points at the parent of the media folder, so "up/secret.txt" has no dot-dot in it and still
    // ends outside. Only following the link reveals that.
    fs::create_symlink(root / "data", media / "up");
    fs::create_symlink(media / "song.jpg", media / "alias.jpg");
  }

  // Slashes are encoded too: "/a b" becomes "%2Fa%20b".
  static std::string encode(const std::string& path) { return uri_encode(path); }
};

TEST_F(MediaFolder, ServesOnlyRegularFilesBelowTheMediaFolder) {
  // not_found is kept for a missing name inside the folder. Whatever lies outside, is a folder or
  // is malformed gets forbidden, and dot-dot is refused even where the path would end inside.
  const struct {
    std::string name;
    std::string encoded;
    Access want;
  } cases[] = {
      {"file", encode((media / "song.jpg").string()), Access::ok},
      {"file in a sub folder", encode((media / "sub" / "clip.mp4").string()), Access::ok},
      {"encoded percent in the name", encode((media / "name with space %20.png").string()), Access::ok},
      {"link to a file inside", encode((media / "alias.jpg").string()), Access::ok},
      {"slashes left plain", (media / "song.jpg").string(), Access::ok},
      {"missing file inside", encode((media / "gone.jpg").string()), Access::not_found},
      // hostile
      {"dot-dot out of the folder", encode((media / ".." / "secret.txt").string()), Access::forbidden},
      {"dot-dot that stays inside", encode((media / "sub" / ".." / "song.jpg").string()), Access::forbidden},
      {"encoded dot-dot", (media).string() + "/%2e%2e/secret.txt", Access::forbidden},
      {"link leading out", encode((media / "leak.txt").string()), Access::forbidden},
      {"through a linked folder", encode((media / "up" / "secret.txt").string()), Access::forbidden},
      {"file beside the folder", encode(outside.string()), Access::forbidden},
      {"the folder itself", encode(media.string()), Access::forbidden},
      {"a sub folder", encode((media / "sub").string()), Access::forbidden},
      {"relative path", "song.jpg", Access::forbidden},
      {"system file", encode("/etc/passwd"), Access::forbidden},
      {"NUL byte", encode((media / "song.jpg").string()) + "%00.png", Access::forbidden},
      {"broken escape", encode((media).string()) + "%2", Access::forbidden},
      {"back slash", encode((media / "sub\\..\\..\\secret.txt").string()), Access::forbidden},
      {"empty", "", Access::forbidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = shell::web::resolve_media(media, c.encoded);
    EXPECT_EQ(r.access, c.want);
    // The resolved file is looked at only on success; the other answers promise nothing about it.
    if (c.want == Access::ok) {
      EXPECT_TRUE(fs::is_regular_file(r.file));
    }
  }
}

TEST_F(MediaFolder, MissingMediaFolderServesNothing) {
  fs::remove_all(media);
  // With the folder itself gone the answer is forbidden, unlike a missing file in a folder that
  // exists.
  EXPECT_EQ(shell::web::resolve_media(media, encode((media / "song.jpg").string())).access, Access::forbidden);
}

TEST_F(MediaFolder, PagesStayInsideTheUiFolder) {
  const fs::path ui = root / "ui";
  fs::create_directories(ui / "js");
  std::ofstream(ui / "index.html") << "<!doctype html>";
  std::ofstream(ui / "js" / "api.js") << "export {}";
  std::ofstream(ui / ".hidden") << "x";
  // Paths here start at the UI folder and need their leading slash. "%61" decodes to "a", so
  // "/js/%61pi.js" finds api.js. A folder is not_found here, where the media rules say forbidden,
  // and a dot file is forbidden although it exists.
  const struct {
    std::string path;
    Access want;
  } cases[] = {
      {"/", Access::ok},
      {"/index.html", Access::ok},
      {"/js/api.js", Access::ok},
      {"/js/%61pi.js", Access::ok},
      {"/js/missing.js", Access::not_found},
      {"/js", Access::not_found},
      {"/../data/secret.txt", Access::forbidden},
      {"/js/../index.html", Access::forbidden},
      {"/js/%2e%2e/%2e%2e/data/secret.txt", Access::forbidden},
      {"/.hidden", Access::forbidden},
      {"/js//api.js", Access::forbidden},
      {"/js\\api.js", Access::forbidden},
      {"/index.html%00.png", Access::forbidden},
      {"index.html", Access::forbidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shell::web::resolve_page(ui, c.path).access, c.want);
  }
}

TEST(HostHeader, OnlyLoopbackNamesWithOurPort) {
  // The whole header must match, name and port together: letter case is ignored, but a missing
  // port or anything added after the name or port fails.
  const struct {
    std::string host;
    bool want;
  } cases[] = {
      {"127.0.0.1:5173", true},
      {"localhost:5173", true},
      {"LOCALHOST:5173", true},
      {"[::1]:5173", true},
      {"127.0.0.1:5174", false},     // another port
      {"127.0.0.1", false},          // port missing
      {"evil.example:5173", false},  // a rebound DNS name
      {"localhost.evil.example:5173", false},
      {"127.0.0.1:5173.evil", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(shell::web::host_allowed(c.host, 5173), c.want);
  }
}

TEST(Token, ComparesWholeTokens) {
  const std::string token = shell::web::new_token();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(token, shell::web::new_token());
  EXPECT_TRUE(shell::web::same_token(token, token));
  // Each guess is close to the real token. The last-digit row picks a digit that differs from the
  // token's own, and the NUL row keeps the length at 64 (10 + 1 + 53).
  const struct {
    std::string name;
    std::string guess;
  } wrong[] = {
      {"empty", ""},
      {"prefix", token.substr(0, 63)},
      {"longer", token + "0"},
      {"last digit", token.substr(0, 63) + (token.back() == '0' ? "1" : "0")},
      {"NUL inside", token.substr(0, 10) + std::string(1, '\0') + token.substr(11)},
  };
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(shell::web::same_token(c.guess, token));
  }
  // Two empty strings are equal but still refused, so an empty expected token lets nobody in.
  EXPECT_FALSE(shell::web::same_token("", ""));
}

TEST(ParseDisplays, Cases) {
  using shell::Display;
  // Each entry reads as width x height, then signed x and y: "1280x720+1920+0" is 1280 by 720
  // placed at x 1920. Ids count from 0 and names from 1. One bad entry, even the empty one after a
  // trailing comma, voids the whole list.
  const struct {
    std::string in;
    std::optional<std::vector<Display>> want;
  } cases[] = {
      {"1920x1080+0+0", std::vector<Display>{{0, "Display 1", 0, 0, 1920, 1080, true, 1}}},
      {"1920x1080+0+0,1280x720+1920+0",
       std::vector<Display>{{0, "Display 1", 0, 0, 1920, 1080, true, 1}, {1, "Display 2", 1920, 0, 1280, 720, false, 1}}},
      {"1280x720-1280+0", std::vector<Display>{{0, "Display 1", -1280, 0, 1280, 720, true, 1}}},
      {"1920x1080", std::nullopt},
      {"1920x1080+0", std::nullopt},
      {"0x1080+0+0", std::nullopt},
      {"1920x-5+0+0", std::nullopt},
      {"axb+0+0", std::nullopt},
      {"1920x1080+0+0,", std::nullopt},
      {"", std::nullopt},
      {"99999x1080+0+0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(shell::web::parse_displays(c.in), c.want);
  }
}

TEST(ContentPolicy, EveryDirectiveOnceAndNoNetwork) {
  constexpr const char* kMedia = "http://127.0.0.1:40123";
  for (const auto kind : {shell::web::ShellKind::desktop, shell::web::ShellKind::browser}) {
    // Not const, because the desktop pass cuts the media address out below. The browser policy is
    // given the same address and must not contain it, which the "http:" check proves.
    std::string csp = shell::web::content_policy(kind, kMedia);
    SCOPED_TRACE(csp);
    // The desktop shell's loopback media server is the one address outside the page origin.
    if (kind == shell::web::ShellKind::desktop) {
      EXPECT_NE(csp.find(std::string("img-src 'self' data: ") + kMedia + ";"), std::string::npos);
      EXPECT_NE(csp.find(std::string("media-src 'self' ") + kMedia + ";"), std::string::npos);
      EXPECT_NE(csp.find("connect-src app://localhost;"), std::string::npos);
      // Removes every occurrence so that the checks below hold for both shells; the address itself
      // starts with "http:". Each pass shortens the string, so the loop ends.
      for (std::size_t at; (at = csp.find(kMedia)) != std::string::npos;) csp.erase(at, std::strlen(kMedia));
    }
    // "connect-src " stops before its sources because they differ between the shells.
    for (const char* d : {"default-src 'self'", "style-src 'self'", "font-src 'self'", "img-src 'self' data:",
                          "media-src 'self'", "connect-src ", "object-src 'none'", "base-uri 'none'",
                          "form-action 'none'"}) {
      EXPECT_NE(csp.find(d), std::string::npos) << d;
    }
    EXPECT_EQ(csp.find("http:"), std::string::npos);
    EXPECT_EQ(csp.find("https:"), std::string::npos);
    EXPECT_EQ(csp.find('*'), std::string::npos);
    EXPECT_EQ(csp.find("unsafe"), std::string::npos);
  }
}

TEST(MimeType, TextCarriesUtf8) {
  // Text types carry the charset and the others do not. "api.JS" shows that the extension's case
  // is ignored, and a name without one falls back to plain bytes.
  const struct {
    const char* file;
    const char* want;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"api.JS", "text/javascript; charset=utf-8"},
      {"base.css", "text/css; charset=utf-8"},
      {"inter.woff2", "font/woff2"},
      {"clip.mov", "video/quicktime"},
      {"no-extension", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(shell::web::mime_type(c.file), c.want);
  }
}

// The pages' static shell-config.js is what a server other than our shells hands out;
// it must say exactly what the browser shell itself serves.
TEST(ShellConfig, ThePagesStaticCopyIsTheBrowserShells) {
  std::ifstream in(std::filesystem::path(CANDLEWICK_SOURCE_DIR) / "ui" / "js" / "core" / "shell-config.js");
  // Stops here if the file cannot be opened, rather than comparing an empty string.
  ASSERT_TRUE(in);
  std::string code, line;
  // Drops lines that begin with "//" and puts back the newline getline removes. The remaining code
  // has to match the generated script exactly, spacing included.
  while (std::getline(in, line))
    if (!line.starts_with("//")) code += line + "\n";
  EXPECT_EQ(code, shell::web::config_script(shell::web::ShellKind::browser, false));
}

TEST(ShellConfig, EachShellNamesItsOwnTransport) {
  using shell::web::ShellKind;
  const struct {
    ShellKind kind;
    bool trace;
    const char* shell;
    // A nullptr stands for JSON null, meaning the shell does not offer that route.
    json dialog, asset, events, upload;
  } cases[] = {
      {ShellKind::desktop, false, "desktop", "/__shell/dialog", "http://127.0.0.1:40123/tok/", nullptr, nullptr},
      {ShellKind::desktop, true, "desktop", "/__shell/dialog", "http://127.0.0.1:40123/tok/", nullptr, nullptr},
      {ShellKind::browser, false, "browser", nullptr, "/__asset/", "/__events", "/__shell/upload"},
      {ShellKind::browser, true, "browser", nullptr, "/__asset/", "/__events", "/__shell/upload"},
  };
  for (const auto& c : cases) {
    // Both shells get the media prefix, but only the desktop one should use it; the browser rows
    // expect "/__asset/" instead.
    const std::string script = shell::web::config_script(c.kind, c.trace, "http://127.0.0.1:40123/tok/");
    SCOPED_TRACE(script);
    const std::string head = "export default Object.freeze(", tail = ");\n";
    // The cut below relies on both ends being present, since it removes their lengths to leave the
    // bare JSON object.
    ASSERT_TRUE(script.starts_with(head) && script.ends_with(tail));
    const json config = json::parse(script.substr(head.size(), script.size() - head.size() - tail.size()));
    EXPECT_EQ(config["shell"], c.shell);
    EXPECT_EQ(config["ipc"], "/__ipc/");
    EXPECT_EQ(config["emit"], "/__shell/emit");
    EXPECT_EQ(config["dialog"], c.dialog);
    EXPECT_EQ(config["asset"], c.asset);
    EXPECT_EQ(config["events"], c.events);
    EXPECT_EQ(config["upload"], c.upload);
    EXPECT_EQ(config["trace"], c.trace);
  }
}

}  // namespace
