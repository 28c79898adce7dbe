// The cursor: its shape and whether it shows.

#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
using detail::System;

HCURSOR LoadCursor(HINSTANCE, int id) {
  // The handle's value is the id itself. Any id other than the arrow or the wait cursor gives the
  // empty handle.
  return id == IDC_ARROW || id == IDC_WAIT ? HCURSOR{static_cast<WORD>(id)} : HCURSOR{};
}

HCURSOR SetCursor(HCURSOR cursor) {
  System* system = detail::current();
  if (system == nullptr) {
    return HCURSOR{};
  }
  const HCURSOR previous = system->cursor;
  system->cursor = cursor;
  // The backend hears only of a real change of shape, and it gets the show count as it stands.
  if (!(previous == cursor)) {
    system->backend.cursor_changed(cursor, system->cursor_count);
  }
  return previous;
}

HCURSOR GetCursor() {
  System* system = detail::current();
  return system == nullptr ? HCURSOR{} : system->cursor;
}

int ShowCursor(BOOL show) {
  System* system = detail::current();
  if (system == nullptr) {
    return 0;
  }
  // This is a counter, not a flag: two hides need two shows to get back, and the count may drop
  // below zero. The backend is told on every call, even when the shape is unchanged.
  system->cursor_count += show != 0 ? 1 : -1;
  system->backend.cursor_changed(system->cursor, system->cursor_count);
  return system->cursor_count;
}

}  // namespace pv::win
