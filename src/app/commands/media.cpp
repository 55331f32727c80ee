#include "app/commands/tables.h"

namespace app {

CommandTable media_commands() {
  return {
  };
}

}  // namespace app
