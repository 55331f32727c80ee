#include "app/commands/tables.h"

namespace app {

CommandTable bible_commands() {
  return {
  };
}

}  // namespace app
