#pragma once
// One running window system. The calls of platform/win_api.h work on the
// session that is alive; there is at most one at a time. Ending it destroys
// every window and releases every object and block it handed out.

#include <cstdint>
#include <memory>
#include <optional>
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

  // Let the next `succeed_first` global or local allocations succeed and the
  // `fail_count` after them fail.
  void set_allocation_failures(int succeed_first, int fail_count);
  // What GlobalCompact reports; by default the system's available memory.
  void set_reported_free_memory(std::optional<DWORD> bytes);

 private:
  std::unique_ptr<detail::System> system_;
};

// Read access for backends and tests; null when the handle is not alive.
const Window* find_window(HWND hwnd);
const Menu* find_menu(HMENU menu);
// Top-level windows, front to back.
std::vector<HWND> top_level_windows();

}  // namespace pv::win
