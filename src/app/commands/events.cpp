#include "app/commands/tables.h"

namespace app {

CommandTable events_commands() {
  return {
  };
}

}  // namespace app
