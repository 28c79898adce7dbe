#include "app/menu.h"

#include "platform/win_constants.h"

namespace pv::app {

using namespace pv::win;

MenuItemTemplate item(const char* text, UINT id, UINT flags) {
  return MenuItemTemplate{text, id, flags, {}};
}

MenuItemTemplate separator() {
  return MenuItemTemplate{"", 0, MF_SEPARATOR, {}};
}

}  // namespace pv::app
