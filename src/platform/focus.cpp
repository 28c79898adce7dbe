// Focus, activation and enabled windows, and the state of the shift keys.

#include "platform/session.h"
#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
namespace detail {

// The range 0 to 0xFFFF selects the whole text of an edit of any length up to that.
void focus_from_dialog(HWND control) {
  SetFocus(control);
  const Window* window = find_window(control);
  if (window != nullptr && window->kind == WindowKind::Edit) {
    SendMessage(control, EM_SETSEL, 0, make_long(0, 0xFFFF));
  }
}

void activate(System& system, HWND hwnd) {
  Window* window = system.window(hwnd);
  // Returns early for an unknown window or one already active, so WM_QUERYNEWPALETTE goes out only
  // on a real change.
  if (window == nullptr || system.active == hwnd) {
    return;
  }
  // Set before the notice and the message, so their handlers already see the new active window.
  system.active = hwnd;
  system.notify(*window, WindowChange::Activation);
  SendMessage(hwnd, WM_QUERYNEWPALETTE, 0, 0);
}

}  // namespace detail

using detail::System;

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr) {
    return 0;
  }
  const bool was_disabled = !window->enabled;
  window->enabled = enable != 0;
  // True only on a flip. For a window that was enabled, with enable 0: enabled false equals
  // was_disabled false, so it changed.
  const bool changed = window->enabled == was_disabled;
  if (changed) {
    system->notify(*window, WindowChange::Enabled);
  }
  // Returns the previous disabled state, not success.
  return was_disabled ? 1 : 0;
}

BOOL IsWindowEnabled(HWND hwnd) {
  const Window* window = find_window(hwnd);
  return window != nullptr && window->enabled ? 1 : 0;
}

HWND SetFocus(HWND hwnd) {
  System* system = detail::current();
  // A null handle clears focus without a notice. An unknown non-null handle leaves focus as it was
  // and returns the empty handle.
  if (system == nullptr || (hwnd && system->window(hwnd) == nullptr)) {
    return HWND{};
  }
  const HWND previous = system->focus;
  system->focus = hwnd;
  if (const Window* window = system->window(hwnd)) {
    system->notify(*window, WindowChange::Focus);
  }
  return previous;
}

HWND GetFocus() {
  System* system = detail::current();
  return system == nullptr ? HWND{} : system->focus;
}

HWND GetActiveWindow() {
  System* system = detail::current();
  return system == nullptr ? HWND{} : system->active;
}

int GetKeyState(int virtual_key) {
  System* system = detail::current();
  if (system == nullptr) {
    return 0;
  }
  const UINT flag = virtual_key == VK_SHIFT ? MK_SHIFT : virtual_key == VK_CONTROL ? MK_CONTROL : 0;
  // Only shift and control are tracked; -128 sets the high bit that marks a key as down.
  return (system->held_keys & flag) != 0 ? -128 : 0;
}

}  // namespace pv::win
