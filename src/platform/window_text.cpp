// The text of a window: a caption, or a control's contents.

#include <string>
#include <string_view>

#include "platform/session.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_api.h"

namespace pv::win {
using detail::System;

// A null text is stored as empty, and the edit selection is reset to 0..0 because the old one may
// reach past the new text; the backend is told, but the window's procedure is not sent a message.
void SetWindowText(HWND hwnd, const char* text) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr) {
    return;
  }
  window->text = text == nullptr ? "" : text;
  window->control.selection_start = 0;
  window->control.selection_end = 0;
  system->notify(*window, WindowChange::Text);
}

// A missing window copies an empty text; the count and any truncation follow copy_text.
int GetWindowText(HWND hwnd, char* buffer, int size) {
  const Window* window = find_window(hwnd);
  return copy_text(window == nullptr ? std::string_view{} : window->text, buffer, size);
}

int GetWindowTextLength(HWND hwnd) {
  const Window* window = find_window(hwnd);
  return window == nullptr ? 0 : static_cast<int>(window->text.size());
}

}  // namespace pv::win
