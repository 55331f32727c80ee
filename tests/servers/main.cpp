// cw_test_https_server: the local HTTPS server for end-to-end tests and manual runs.
//
//   cw_test_https_server --dir DIR [--catalog FILE] [--files DIR] [--update FILE]
//
// Makes a throw-away certificate in DIR, listens on a free port of 127.0.0.1 and prints
// "port N" and "cert PATH" lines once it is ready. It serves the catalogue FILE at
// /catalog/v1/bibles (the text "{ORIGIN}" in it becomes https://127.0.0.1:N), every
// *.sqlite of the files folder at /files/<name>, and the update FILE at
// /updates/latest.json. Settings for the program under test:
//   --bible-catalog-url https://127.0.0.1:N/catalog/ --bible-files-url https://127.0.0.1:N/files/
//   --update-host 127.0.0.1:N --ca-file DIR/cert.pem
// It runs until SIGINT or SIGTERM.
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "https_server.h"

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir, catalog, files, update;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--dir") dir = argv[i + 1];
    else if (flag == "--catalog") catalog = argv[i + 1];
    else if (flag == "--files") files = argv[i + 1];
    else if (flag == "--update") update = argv[i + 1];
    else {
      std::cerr << "unknown flag " << flag << "\n";
      return 2;
    }
  }
  if (dir.empty()) {
    std::cerr << "usage: cw_test_https_server --dir DIR [--catalog FILE] [--files DIR] [--update FILE]\n";
    return 2;
  }
  // Signals are taken by sigwait below, never by the server's threads.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    const auto cert = testsrv::make_certificate(dir);
    testsrv::HttpsServer server(cert);
    if (!catalog.empty()) {
      std::string text = read_file(catalog);
      for (auto at = text.find("{ORIGIN}"); at != std::string::npos; at = text.find("{ORIGIN}", at))
        text.replace(at, 8, server.origin());
      server.set("/catalog/v1/bibles", testsrv::json_reply(text));
    }
    if (!files.empty()) {
      for (const auto& e : std::filesystem::directory_iterator(files)) {
        if (e.path().extension() != ".sqlite") continue;
        testsrv::Reply r;
        r.body = read_file(e.path());
        server.set("/files/" + e.path().filename().string(), r);
      }
    }
    if (!update.empty()) server.set("/updates/latest.json", testsrv::json_reply(read_file(update)));
    std::cout << "port " << server.port() << "\ncert " << cert.cert.string() << std::endl;
    int sig = 0;
    sigwait(&stop, &sig);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
