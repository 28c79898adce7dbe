// The queue: posted messages first, then the quit message, then WM_PAINT for
// an invalid window, then WM_TIMER for a due timer. Paint and timer messages
// are made when asked for, never stored.

#include <algorithm>
#include <optional>

#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win {
namespace {

using detail::System;

// A null filter accepts every message. Otherwise the window must be the filter or have it as an
// ancestor, found by following parent links until a window is unknown.
bool belongs_to(const System& system, HWND hwnd, HWND filter) {
  if (!filter) {
    return true;
  }
  for (HWND walk = hwnd; walk;) {
    if (walk == filter) {
      return true;
    }
    const Window* window = system.windows.find(walk);
    if (window == nullptr) {
      return false;
    }
    walk = window->parent;
  }
  return false;
}

// A range of 0 to 0 means no message filter.
bool in_range(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A window counts as showing only when it and each of its ancestors is visible, so a hidden parent
// keeps its children from getting WM_PAINT.
bool showing(const System& system, const Window& window) {
  for (const Window* walk = &window; walk != nullptr; walk = system.window(walk->parent)) {
    if (!walk->visible) {
      return false;
    }
  }
  return true;
}

bool take_message(System& system, MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  system.release_retired();
  const DWORD time = static_cast<DWORD>(system.backend.now());
  // Posted messages are scanned oldest first, and the first one that passes both filters is taken,
  // so skipped messages keep their places.
  for (auto it = system.queue.begin(); it != system.queue.end(); ++it) {
    if (belongs_to(system, it->hwnd, filter) && in_range(it->message, first, last)) {
      *msg = *it;
      if (remove) {
        system.queue.erase(it);
      }
      return true;
    }
  }
  // The quit message is made only when no window filter is given, and only after every posted
  // message that passes the filters.
  if (system.quit_posted && !filter && in_range(WM_QUIT, first, last)) {
    *msg = MSG{HWND{}, WM_QUIT, static_cast<WPARAM>(system.quit_code), 0, time};
    if (remove) {
      system.quit_posted = false;
    }
    return true;
  }
  // WM_PAINT is never removed: it keeps being made while the window's update region is not empty,
  // so painting must validate the region, as BeginPaint does.
  if (in_range(WM_PAINT, first, last)) {
    for (const auto& [key, window] : system.windows.items()) {
      if (window->alive && !detail::is_empty(window->update) && showing(system, *window) &&
          belongs_to(system, window->handle, filter)) {
        *msg = MSG{window->handle, WM_PAINT, 0, 0, time};
        return true;
      }
    }
  }
  if (in_range(WM_TIMER, first, last)) {
    const uint64_t now = system.backend.now();
    detail::Timer* due = nullptr;
    // The earliest due timer wins. Example: with interval 100, due 1000 and now 1350, one WM_TIMER
    // comes and the next is due at 1450.
    for (detail::Timer& timer : system.timers) {
      if (timer.due <= now && belongs_to(system, timer.window, filter) &&
          (due == nullptr || timer.due < due->due)) {
        due = &timer;
      }
    }
    if (due != nullptr) {
      *msg = MSG{due->window, WM_TIMER, due->id, 0, time};
      // Intervals that passed unseen make one message, not several.
      if (remove) {
        due->due = now + due->interval;
      }
      return true;
    }
  }
  return false;
}

// Empty when there are no timers, otherwise the earliest due time, which bounds how long the
// backend waits.
std::optional<uint64_t> next_deadline(const System& system) {
  std::optional<uint64_t> deadline;
  for (const detail::Timer& timer : system.timers) {
    if (!deadline || timer.due < *deadline) {
      deadline = timer.due;
    }
  }
  return deadline;
}

}  // namespace

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  System* system = detail::current();
  if (system == nullptr || msg == nullptr || (hwnd && system->window(hwnd) == nullptr)) {
    return -1;
  }
  // Waits and retries until a message arrives. Returns -1 if the filter window is no longer found,
  // 0 for the quit message and 1 otherwise.
  while (!take_message(*system, msg, hwnd, first, last, true)) {
    system->backend.wait(next_deadline(*system));
    if (hwnd && system->window(hwnd) == nullptr) {
      return -1;
    }
  }
  return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  System* system = detail::current();
  if (system == nullptr || msg == nullptr) {
    return 0;
  }
  // Never waits: the backend is polled once before the queue is looked at.
  system->backend.poll();
  return take_message(*system, msg, hwnd, first, last, (remove & PM_REMOVE) != 0) ? 1 : 0;
}

// Typing reaches edits as characters already (input::type_text), so there
// are no key messages left to turn into characters.
BOOL TranslateMessage(const MSG*) {
  return 0;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr) {
    return 0;
  }
  // Posted messages reach the window procedure through SendMessage, synchronously.
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  System* system = detail::current();
  if (system == nullptr || (hwnd && system->window(hwnd) == nullptr)) {
    return 0;
  }
  // Stamped with the time of posting. A message for a null window passes only a GetMessage or
  // PeekMessage without a window filter.
  system->queue.push_back(
      MSG{hwnd, message, wParam, lParam, static_cast<DWORD>(system->backend.now())});
  return 1;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  System* system = detail::current();
  if (system == nullptr) {
    return 0;
  }
  const Window* window = system->window(hwnd);
  if (window == nullptr) {
    return 0;
  }
  // A copy: the procedure may destroy its own window.
  WindowProc procedure = window->proc;
  detail::CallScope scope(*system);
  return procedure(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exit_code) {
  System* system = detail::current();
  if (system == nullptr) {
    return;
  }
  // Only a flag and a code are kept, so a second call replaces the code and the quit message still
  // comes once.
  system->quit_posted = true;
  system->quit_code = exit_code;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  System* system = detail::current();
  if (system == nullptr) {
    return 0;
  }
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Beginning and ending the paint empties the update region, so a window that does not paint
      // stops getting WM_PAINT.
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      const Window* window = system->window(hwnd);
      // The device context handle arrives in wParam. Returning 1 tells BeginPaint the background
      // is erased; 0 comes back when there is no background brush or the context is unknown.
      HDC hdc{static_cast<WORD>(wParam)};
      const detail::DeviceContext* context = system->device_contexts.find(hdc);
      if (window == nullptr || !window->background || context == nullptr) {
        return 0;
      }
      detail::fill_rect(*system, hdc, context->clip, detail::brush_color(window->background));
      return 1;
    }
    case WM_DROPFILES:
      DragFinish(HDROP{static_cast<WORD>(wParam)});
      return 0;
    default:
      return 0;
  }
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapse) {
  System* system = detail::current();
  // Id 0 is refused, since 0 is also the failure result.
  if (system == nullptr || id == 0 || system->window(hwnd) == nullptr) {
    return 0;
  }
  // A zero interval would make the queue never run dry.
  const UINT interval = std::max<UINT>(elapse, 1);
  const uint64_t due = system->backend.now() + interval;
  // A timer with the same window and id is restarted with the new interval instead of being added
  // twice.
  for (detail::Timer& timer : system->timers) {
    if (timer.window == hwnd && timer.id == id) {
      timer.interval = interval;
      timer.due = due;
      return id;
    }
  }
  system->timers.push_back(detail::Timer{hwnd, id, interval, due});
  return id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  System* system = detail::current();
  if (system == nullptr) {
    return 0;
  }
  // Returns 1 when a matching timer was removed, 0 otherwise.
  auto removed = std::erase_if(system->timers, [&](const detail::Timer& timer) {
    return timer.window == hwnd && timer.id == id;
  });
  return removed > 0 ? 1 : 0;
}

}  // namespace pv::win
