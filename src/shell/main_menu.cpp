#include "shell/main_menu.h"

#include "platform/pc.h"

namespace qbx {

MenuChoice MainMenu() {
  // TODO(shell): the menu; until then every pass quits.
  return 4;
}

}  // namespace qbx
