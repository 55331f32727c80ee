#include "app/commands/tables.h"

namespace app {

CommandTable bible_store_commands() {
  return {
  };
}

}  // namespace app
