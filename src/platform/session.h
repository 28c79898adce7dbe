#pragma once
// One running window system. The calls of platform/win_api.h work on the
// session that is alive; there is at most one at a time. Ending it destroys
// every window and releases every object it handed out.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/resources.h"
#include "platform/win_types.h"
#include "platform/window_state.h"

namespace pv::win {

namespace detail {
class System;
}

class Session {
 public:
  explicit Session(Backend& backend);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The program's dialogs and menus; DialogBox and LoadMenu find them here.
  ResourceTable& resources();
  HINSTANCE instance() const;

 private:
  std::unique_ptr<detail::System> system_;
};

// Read access for backends and tests; null when the handle is not alive.
const Window* find_window(HWND hwnd);
const Menu* find_menu(HMENU menu);
// Top-level windows, front to back.
std::vector<HWND> top_level_windows();

}  // namespace pv::win
