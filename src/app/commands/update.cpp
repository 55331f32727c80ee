#include "app/commands/tables.h"

namespace app {

CommandTable update_commands() {
  return {
  };
}

}  // namespace app
