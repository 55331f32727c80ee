#include "app/commands/tables.h"

namespace app {

CommandTable windows_commands() {
  return {
  };
}

}  // namespace app
