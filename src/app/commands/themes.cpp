#include "app/commands/tables.h"

namespace app {

CommandTable themes_commands() {
  return {
  };
}

}  // namespace app
