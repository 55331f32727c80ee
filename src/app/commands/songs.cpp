#include "app/commands/tables.h"

namespace app {

CommandTable songs_commands() {
  return {
  };
}

}  // namespace app
