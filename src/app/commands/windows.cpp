#include "app/commands/tables.h"
#include "windows/windows.h"

namespace app {

CommandTable windows_commands() {
  return {
      {"list_monitors", {}, on_shell(&windows::list_monitors)},
      {"open_screen", {"label", "x", "y"}, on_shell(&windows::open_screen)},
      {"close_screen", {"label"}, on_shell(&windows::close_screen)},
      {"close_all_screens", {}, on_shell(&windows::close_all_screens)},
      {"identify_screens", {}, on_shell(&windows::identify_screens)},
      {"open_stream_window", {}, on_shell(&windows::open_stream_window)},
      {"set_appearance", {"appearance"}, on_shell(&windows::set_appearance)},
  };
}

}  // namespace app
