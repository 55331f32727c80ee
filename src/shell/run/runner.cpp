#include "shell/run/runner.h"

#include <charconv>
#include <iostream>
#include <stdexcept>

#include "shell/http/http_shell.h"
#include "shell/web.h"
#ifdef CANDLEWICK_HAVE_GTK
#include "shell/gtk/gtk_shell.h"
#endif

namespace shell {

// args is emptied only on success; when this throws, it is left as it was.
ShellOptions parse_shell_args(std::vector<std::string>& args) {
  ShellOptions o;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--serve") {
      o.serve = true;
      // The port is optional: a next argument that is empty or starts with '-' is not taken for
      // one, so "--serve --displays=..." leaves o.port at its default.
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        const std::string& p = args[++i];
        int port = 0;
        const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
        // from_chars stops at the first character that is no digit, so "80x" parses as 80 and is
        // refused only because end falls short of the text's end.
        if (ec != std::errc() || end != p.data() + p.size() || port < 1 || port > 65535)
          throw std::invalid_argument("--serve: \"" + p + "\" is not a port number (1 to 65535)");
        o.port = port;
      }
    } else if (a == "--displays" || a.rfind("--displays=", 0) == 0) {
      std::string value;
      if (a == "--displays") {
        if (i + 1 >= args.size()) throw std::invalid_argument("--displays needs a value such as 1920x1080+0+0");
        value = args[++i];
      } else {
        // 11 is the length of "--displays=".
        value = a.substr(11);
      }
      const auto list = web::parse_displays(value);
      if (!list) throw std::invalid_argument("--displays: \"" + value + "\" is not a list like 1920x1080+0+0,1280x720+1920+0");
      o.displays = *list;
    } else {
      rest.push_back(a);
    }
  }
  if (!rest.empty()) throw std::invalid_argument("unknown argument: " + rest.front());
  if (!o.displays.empty() && !o.serve) throw std::invalid_argument("--displays only applies with --serve");
  args.clear();
  return o;
}

void prepare_shell(const ShellOptions& options) {
#ifdef CANDLEWICK_HAVE_GTK
  if (!options.serve) prepare_desktop_environment();
#else
  (void)options;
#endif
}

void report_startup_failure(const std::string& message, const ShellOptions& options) {
  std::cerr << message << "\n";
#ifdef CANDLEWICK_HAVE_GTK
  if (!options.serve) show_startup_error(message);
#else
  (void)options;
#endif
}

int run_shell(app::AppState& app, const ShellOptions& options) {
  if (options.serve) return run_browser(app, options);
#ifdef CANDLEWICK_HAVE_GTK
  return run_desktop(app, options);
#else
  std::cerr << "This build has no desktop window. Start the browser shell with --serve.\n";
  return 2;
#endif
}

}  // namespace shell
