// The scroll bars of a window and the scroll-bar control: ranges and
// positions.

#include <algorithm>

#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
namespace detail {
namespace {

// Maps a bar code to the state it addresses. SB_CTL counts only on a scroll-bar control; any other
// code, or SB_CTL on another kind of window, gives null, which each caller treats as failure.
ScrollBarState* bar_of(Window& window, int bar) {
  switch (bar) {
    case SB_HORZ:
      return &window.hscroll;
    case SB_VERT:
      return &window.vscroll;
    case SB_CTL:
      return window.kind == WindowKind::ScrollBar ? &window.control.bar : nullptr;
    default:
      return nullptr;
  }
}

// The upper bound is raised to min when the range is inverted, so std::clamp gets a valid range;
// min 10, max 0 and pos 5 give 10.
int clamp_to(const ScrollBarState& bar, int pos) {
  return std::clamp(pos, bar.min, std::max(bar.min, bar.max));
}

}  // namespace

}  // namespace detail

using detail::System;

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  ScrollBarState* state = window == nullptr ? nullptr : detail::bar_of(*window, bar);
  if (state == nullptr) {
    return 0;
  }
  // The old position is the return value; the redraw argument is unused, and the backend is told
  // of every change.
  const int previous = state->pos;
  state->pos = detail::clamp_to(*state, pos);
  // A control's bar is reported as control state and a window's bars as scroll bars, so the
  // backend updates the matching widget.
  system->notify(*window, bar == SB_CTL ? WindowChange::ControlState : WindowChange::ScrollBars);
  return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  const ScrollBarState* state = window == nullptr ? nullptr : detail::bar_of(*window, bar);
  return state == nullptr ? 0 : state->pos;
}

void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  ScrollBarState* state = window == nullptr ? nullptr : detail::bar_of(*window, bar);
  if (state == nullptr) {
    return;
  }
  // Read before the range changes, so a change of visibility can be detected afterwards.
  const bool was_shown = state->shown();
  state->min = min;
  state->max = max;
  // The current position is pulled into the new range; position 50 with a new range of 0..20
  // becomes 20.
  state->pos = detail::clamp_to(*state, state->pos);
  system->notify(*window, bar == SB_CTL ? WindowChange::ControlState : WindowChange::ScrollBars);
  // Showing or hiding a window's bar moves the client edge.
  if (bar != SB_CTL && was_shown != state->shown()) {
    detail::update_client_size(*system, hwnd);
  }
}

void GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  const ScrollBarState* state = window == nullptr ? nullptr : detail::bar_of(*window, bar);
  // Either out-pointer may be null; a dead handle or a bad bar code writes 0 to each pointer
  // given.
  if (min != nullptr) {
    *min = state == nullptr ? 0 : state->min;
  }
  if (max != nullptr) {
    *max = state == nullptr ? 0 : state->max;
  }
}

}  // namespace pv::win
