#include "app/commands/tables.h"
#include "windows/windows.h"

namespace app {

namespace {

// fn(Shell&, A...): the window commands need the running shell and no database lock.
template <class R, class... A>
Binder on_shell(R (*fn)(shell::Shell&, A...)) {
  return [fn](const std::string& name, const std::vector<std::string>& names) -> Handler {
    check_arity<A...>(name, names);
    return [fn, name, names](AppState& app, const Request& r) -> ordered_json {
      auto args = decode_all<A...>(r, name, names, std::index_sequence_for<A...>{});
      if (app.shell == nullptr) throw ShellError("No window system is running.");
      return answer_of<R>([&] {
        return std::apply([&](auto&&... a) { return fn(*app.shell, std::forward<decltype(a)>(a)...); },
                          std::move(args));
      });
    };
  };
}

}  // namespace

CommandTable windows_commands() {
  return {
      {"list_monitors", {}, on_shell(&windows::list_monitors)},
      {"open_screen", {"label", "x", "y"}, on_shell(&windows::open_screen)},
      {"close_screen", {"label"}, on_shell(&windows::close_screen)},
      {"close_all_screens", {}, on_shell(&windows::close_all_screens)},
      {"identify_screens", {}, on_shell(&windows::identify_screens)},
      {"open_stream_window", {}, on_shell(&windows::open_stream_window)},
  };
}

}  // namespace app
