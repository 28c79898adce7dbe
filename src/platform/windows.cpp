// Windows and their geometry: creating, destroying, showing and placing
// them, and the client area that the frame, caption, menu lines and shown
// scroll bars leave.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/session.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_api.h"

namespace pv::win {
namespace detail {
namespace {

struct Size {
  int width = 0;
  int height = 0;
};

// Thickness of the frame on each side: x for the left and right edges, y for the top and bottom.
struct Frame {
  int x = 0;
  int y = 0;
};

// The first matching style wins: a thick frame, then a modal dialog frame, then a one-pixel
// border; with none of them the frame is 0 by 0.
Frame frame_of(const System& system, const Window& window) {
  const DisplayMetrics& metrics = system.metrics();
  if ((window.style & WS_THICKFRAME) != 0) {
    return Frame{metrics.frame_width, metrics.frame_height};
  }
  if ((window.style & DS_MODALFRAME) != 0) {
    return Frame{metrics.dialog_frame_width, metrics.dialog_frame_height};
  }
  if ((window.style & WS_BORDER) != 0) {
    return Frame{1, 1};
  }
  return Frame{};
}

// A sizable top-level window stays whole on the screen and, where the menu
// bar keeps to one line, at least as wide as that bar: the sizes and places
// the system lets it take.
RECT within_tracking_limits(const System& system, const Window& window, RECT rect) {
  // Controls, full-screen windows and windows without a thick frame pass through unchanged.
  if (window.parent || window.full_screen || (window.style & WS_THICKFRAME) == 0) {
    return rect;
  }
  const DisplayMetrics& metrics = system.metrics();
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  if (const Menu* menu = system.menus.find(window.menu)) {
    if (const std::optional<int> bar = system.backend.menu_bar_width(*menu)) {
      // The width grows to cover the menu bar plus both side frames: a 300-pixel bar with a
      // 4-pixel frame gives at least 308.
      width = std::max(width, *bar + 2 * frame_of(system, window).x);
    }
  }
  width = std::min(width, metrics.screen_width);
  height = std::min(height, metrics.screen_height);
  // Width and height are first cut to the screen size, so the clamp range never inverts; the
  // window is then moved to lie wholly on the screen. On a 640-wide screen, a 200-wide window at
  // left 500 moves to 440.
  const int left = std::clamp(static_cast<int>(rect.left), 0, metrics.screen_width - width);
  const int top = std::clamp(static_cast<int>(rect.top), 0, metrics.screen_height - height);
  return RECT{left, top, left + width, top + height};
}

// A menu bar wraps onto more lines as it gets narrower, so the height depends on the width passed
// in; a window without a menu gets 0.
int menu_height_of(const System& system, const Window& window, int bar_width) {
  const Menu* menu = system.menus.find(window.menu);
  return menu == nullptr ? 0 : menu_lines(system, *menu, bar_width) * system.metrics().menu_height;
}

// Outer size less frame, caption, menu lines and shown scroll bars.
Size compute_client(const System& system, const Window& window) {
  // A minimised window has no client area.
  if (window.iconic) {
    return Size{};
  }
  const int width = window.rect.right - window.rect.left;
  const int height = window.rect.bottom - window.rect.top;
  // Controls and full-screen windows have no frame, caption or menu, so their client area is their
  // outer rectangle.
  if (window.parent || window.full_screen) {
    return Size{width, height};
  }
  const DisplayMetrics& metrics = system.metrics();
  const Frame frame = frame_of(system, window);
  int client_width = width - 2 * frame.x;
  int client_height = height - 2 * frame.y;
  if ((window.style & WS_CAPTION) != 0) {
    client_height -= metrics.caption_height;
  }
  // The menu lines are worked out from the width inside the frames, before any vertical scroll bar
  // is taken off; client_origin uses the same width, so both agree on the menu's height.
  client_height -= menu_height_of(system, window, client_width);
  if (window.vscroll.shown()) {
    client_width -= metrics.vscroll_width;
  }
  if (window.hscroll.shown()) {
    client_height -= metrics.hscroll_height;
  }
  // Negative results become 0: a 10-wide window with 4-pixel frames and a 16-pixel scroll bar
  // gives 10 - 8 - 16, so width 0.
  return Size{std::max(0, client_width), std::max(0, client_height)};
}

// A default x replaces both x and y; y is then ignored. The step is the caption height plus the
// frame height, times the count of top-level windows modulo 8. With step 24 and 3 windows the
// window lands at 72,72, and the ninth window goes back to the corner. A default width likewise
// replaces both width and height with three quarters of the screen.
RECT default_rect(const System& system, int x, int y, int width, int height) {
  const DisplayMetrics& metrics = system.metrics();
  if (x == CW_USEDEFAULT) {
    // Cascade new windows down from the top left corner.
    const int step = metrics.caption_height + metrics.frame_height;
    x = y = step * static_cast<int>(system.z_order.size() % 8);
  }
  if (width == CW_USEDEFAULT) {
    width = metrics.screen_width * 3 / 4;
    height = metrics.screen_height * 3 / 4;
  }
  return RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
}

// The window is taken out first, so it is never listed twice. If insert_after is not in the list,
// null included, the window goes to the front, where create_window also puts new top-level
// windows.
void place_after(System& system, HWND hwnd, HWND insert_after) {
  std::erase(system.z_order, hwnd);
  auto at = std::find(system.z_order.begin(), system.z_order.end(), insert_after);
  system.z_order.insert(at == system.z_order.end() ? system.z_order.begin() : at + 1, hwnd);
}

}  // namespace

// For a control, the client origin is its outer corner, since a control has no frame; it is found
// by adding each ancestor's offset in turn. If the parent is missing, the rectangle is used as it
// stands.
POINT client_origin(const System& system, const Window& window) {
  if (window.parent) {
    const Window* parent = system.window(window.parent);
    POINT origin = parent == nullptr ? POINT{} : client_origin(system, *parent);
    return POINT{origin.x + window.rect.left, origin.y + window.rect.top};
  }
  const Frame frame = frame_of(system, window);
  int top = window.rect.top + frame.y;
  if ((window.style & WS_CAPTION) != 0) {
    top += system.metrics().caption_height;
  }
  const int bar_width = window.rect.right - window.rect.left - 2 * frame.x;
  top += menu_height_of(system, window, bar_width);
  return POINT{window.rect.left + frame.x, top};
}

bool is_control_kind(WindowKind kind) {
  return kind != WindowKind::Application && kind != WindowKind::Dialog;
}

// Built-in kinds get a stock brush (light grey for dialogs, white for controls), and controls get
// their kind's procedure. A registered class gives its style, brush and procedure; its icon and
// menu go only to top-level windows. An unknown class name gives a null handle.
HWND create_window(System& system, const std::string& class_name, const char* text, DWORD style,
                   RECT rect, HWND parent, HWND owner, int id, void* param, WindowProc procedure) {
  const std::string key = lower_case(class_name);
  auto window = std::make_unique<Window>();
  window->class_name = class_name;
  if (is_builtin_class(key)) {
    window->kind = kind_of_builtin(key);
    window->background =
        GetStockObject(window->kind == WindowKind::Dialog ? LTGRAY_BRUSH : WHITE_BRUSH);
    window->proc = is_control_kind(window->kind) ? control_procedure(window->kind) : DefWindowProc;
  } else {
    const WindowClass* window_class = find_class(system, class_name);
    if (window_class == nullptr) {
      return HWND{};
    }
    window->class_style = window_class->style;
    window->background = window_class->background;
    window->icon = parent ? nullptr : window_class->icon;
    window->proc = window_class->proc;
    if (!parent && !window_class->menu_name.empty()) {
      if (const MenuTemplate* menu = system.resources.find_menu(window_class->menu_name)) {
        window->menu = load_menu(system, *menu);
      }
    }
  }
  // A procedure passed in replaces the class's procedure.
  if (procedure) {
    window->proc = std::move(procedure);
  }
  // WS_VISIBLE is stripped so the window stays hidden through WM_CREATE and the first WM_SIZE;
  // ShowWindow at the end applies it.
  window->style = style & ~WS_VISIBLE;
  window->text = text == nullptr ? "" : text;
  window->parent = parent;
  window->owner = owner;
  window->id = id;
  // The class menu is already loaded at this point, so the limits can widen the window to fit the
  // menu bar.
  window->rect = within_tracking_limits(system, *window, rect);
  window->restored = window->rect;
  window->enabled = (style & WS_DISABLED) == 0;
  // Scroll bars start at 0..100 so they count as shown and take their room from the client area at
  // once.
  if ((style & WS_HSCROLL) != 0) {
    window->hscroll = ScrollBarState{0, 100, 0};
  }
  if ((style & WS_VSCROLL) != 0) {
    window->vscroll = ScrollBarState{0, 100, 0};
  }
  if (window->kind == WindowKind::ScrollBar) {
    window->control.bar = ScrollBarState{0, 100, 0};
  }
  // The menu handle is copied before the Window is moved into the table, so a failed add can still
  // remove a menu loaded for this window.
  const HMENU menu = window->menu;
  const HWND hwnd = system.windows.add(std::move(window));
  if (!hwnd) {
    system.menus.remove(menu);
    return HWND{};
  }
  Window* created = system.windows.find(hwnd);
  created->handle = hwnd;
  const Size client = compute_client(system, *created);
  created->client_width = client.width;
  created->client_height = client.height;
  resize_surface(*created, client.width, client.height);
  // Controls are appended to their parent's children; a top-level window goes to the front of
  // z_order.
  if (Window* parent_window = system.window(parent)) {
    parent_window->children.push_back(hwnd);
  } else {
    system.z_order.insert(system.z_order.begin(), hwnd);
  }
  system.backend.window_created(*created);

  // hwndParent is the parent for a control and the owner for a top-level window. The sizes come
  // from the requested rectangle, not the clamped one.
  CREATESTRUCT create{param,
                      HINSTANCE{1},
                      menu,
                      parent ? parent : owner,
                      rect.bottom - rect.top,
                      rect.right - rect.left,
                      rect.top,
                      rect.left,
                      style,
                      text,
                      class_name.c_str()};
  // A -1 from WM_CREATE destroys the window. The procedure may also destroy it itself during
  // WM_CREATE, which the next check catches.
  if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hwnd);
    return HWND{};
  }
  if (system.window(hwnd) == nullptr) {
    return HWND{};
  }
  // The first WM_SIZE uses the client size worked out before WM_CREATE, with each dimension cut to
  // 16 bits.
  SendMessage(hwnd, WM_SIZE, SIZENORMAL,
              make_long(static_cast<WORD>(client.width), static_cast<WORD>(client.height)));
  if ((style & WS_VISIBLE) != 0) {
    ShowWindow(hwnd, SW_SHOW);
  }
  // Showing runs the procedure again, and it may destroy the window.
  return system.window(hwnd) == nullptr ? HWND{} : hwnd;
}

// Nothing happens unless the client size changed. CS_HREDRAW or CS_VREDRAW with a change on that
// axis invalidates everything. Otherwise only the strips right of and below the old size are
// invalidated: 100x50 to 120x50 gives a right strip from x 100 to 120 and a below strip of height
// 0.
void update_client_size(System& system, HWND hwnd) {
  Window* window = system.window(hwnd);
  if (window == nullptr) {
    return;
  }
  const Size client = compute_client(system, *window);
  const int old_width = window->client_width;
  const int old_height = window->client_height;
  if (client.width == old_width && client.height == old_height) {
    return;
  }
  window->client_width = client.width;
  window->client_height = client.height;
  resize_surface(*window, client.width, client.height);
  const bool redraw_all = ((window->class_style & CS_HREDRAW) != 0 && client.width != old_width) ||
                          ((window->class_style & CS_VREDRAW) != 0 && client.height != old_height);
  if (redraw_all) {
    invalidate(*window, nullptr, true);
  } else {
    RECT right{old_width, 0, client.width, client.height};
    RECT below{0, old_height, client.width, client.height};
    invalidate(*window, &right, true);
    invalidate(*window, &below, true);
  }
  system.notify(*window, WindowChange::Geometry);
  // WM_SIZE goes out after the surface is resized and the backend is told, so the procedure sees
  // the new size in both places.
  SendMessage(hwnd, WM_SIZE, window->iconic ? SIZEICONIC : SIZENORMAL,
              make_long(static_cast<WORD>(client.width), static_cast<WORD>(client.height)));
}

}  // namespace detail

using detail::System;

// A child needs an existing parent, takes x and y in that parent's client coordinates, and uses
// the menu handle's value as its control id. For a top-level window, the parent argument becomes
// its owner.
HWND CreateWindow(const char* class_name, const char* window_name, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menu, HINSTANCE, void* param) {
  System* system = detail::current();
  if (system == nullptr || class_name == nullptr) {
    return HWND{};
  }
  // A child window takes its control id where a top-level window takes a menu.
  if ((style & WS_CHILD) != 0) {
    if (system->window(parent) == nullptr) {
      return HWND{};
    }
    RECT rect{x, y, x + std::max(0, width), y + std::max(0, height)};
    return detail::create_window(*system, class_name, window_name, style, rect, parent, HWND{},
                                 menu.value, param, {});
  }
  HWND hwnd = detail::create_window(*system, class_name, window_name, style,
                                    detail::default_rect(*system, x, y, width, height), HWND{},
                                    parent, 0, param, {});
  Window* window = system->window(hwnd);
  // A menu passed in is attached only if it exists and the class gave none; WM_CREATE ran without
  // it. The rectangle is limited again and the client size redone, which sends another WM_SIZE if
  // the menu took room.
  if (window != nullptr && menu && system->menus.find(menu) != nullptr && !window->menu) {
    window->menu = menu;
    window->rect = detail::within_tracking_limits(*system, *window, window->rect);
    detail::update_client_size(*system, hwnd);
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr) {
    return 0;
  }
  // Owned windows, WM_DESTROY handlers and child destruction can call back in for a window already
  // being destroyed; those calls return 1 without repeating the work.
  if (window->destroying) {
    return 1;
  }
  window->destroying = true;
  // Windows it owns go first, then it is told, then its controls.
  for (HWND other : std::vector<HWND>(system->z_order)) {
    const Window* owned = system->window(other);
    if (owned != nullptr && owned->owner == hwnd) {
      DestroyWindow(other);
    }
  }
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // Controls are destroyed after WM_DESTROY, so the procedure can still reach them while handling
  // it; the list is copied because each child erases itself from it.
  for (HWND child : std::vector<HWND>(window->children)) {
    DestroyWindow(child);
  }
  std::erase_if(system->timers, [&](const detail::Timer& timer) { return timer.window == hwnd; });
  std::vector<HDC> contexts;
  // Handles are gathered first and removed afterwards, so the table is not changed while it is
  // being iterated.
  for (const auto& [key, context] : system->device_contexts.items()) {
    if (context->window == hwnd) {
      contexts.push_back(HDC{key});
    }
  }
  for (HDC context : contexts) {
    system->device_contexts.remove(context);
  }
  // A control's menu field is not a menu it owns, so only a top-level window frees its menu.
  if (!window->parent) {
    system->menus.remove(window->menu);
  }
  if (system->focus == hwnd) {
    system->focus = HWND{};
  }
  if (system->active == hwnd) {
    system->active = HWND{};
  }
  std::erase(system->z_order, hwnd);
  if (Window* parent = system->window(window->parent)) {
    std::erase(parent->children, hwnd);
  }
  // The Window object moves to system->retired instead of being freed here, so a Window pointer
  // still held by a caller further up the stack is not left dangling during this call.
  window->alive = false;
  system->retired.push_back(system->windows.remove(hwnd));
  system->backend.window_destroyed(hwnd);
  return 1;
}

BOOL IsWindow(HWND hwnd) {
  return find_window(hwnd) != nullptr ? 1 : 0;
}

// An unknown command changes nothing and returns the earlier visibility. Restoring puts back the
// saved rectangle, and minimising saves the current one. The return value is whether the window
// was visible before the call.
BOOL ShowWindow(HWND hwnd, int command) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr) {
    return 0;
  }
  const bool was_visible = window->visible;
  switch (command) {
    case SW_HIDE:
      window->visible = false;
      break;
    case SW_SHOW:
      window->visible = true;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      window->visible = true;
      if (window->iconic) {
        window->iconic = false;
        window->rect = window->restored;
      }
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      window->visible = true;
      if (!window->iconic) {
        window->iconic = true;
        window->restored = window->rect;
      }
      break;
    default:
      return was_visible ? 1 : 0;
  }
  system->notify(*window, WindowChange::Visibility);
  if (!was_visible && window->visible) {
    detail::invalidate(*window, nullptr, true);
  }
  // Decided from the state this command produced, before WM_SIZE runs the procedure. Only a
  // top-level window that ends up visible and not minimised is activated.
  const bool activates = !window->parent && window->visible && !window->iconic;
  detail::update_client_size(*system, hwnd);
  if (activates) {
    detail::activate(*system, hwnd);
  }
  return was_visible ? 1 : 0;
}

// WM_PAINT is sent directly, and only when the window is visible with a non-empty invalid region;
// any live window gives 1.
BOOL UpdateWindow(HWND hwnd) {
  const Window* window = find_window(hwnd);
  if (window == nullptr) {
    return 0;
  }
  if (window->visible && !detail::is_empty(window->update)) {
    SendMessage(hwnd, WM_PAINT, 0, 0);
  }
  return 1;
}

BOOL IsIconic(HWND hwnd) {
  const Window* window = find_window(hwnd);
  return window != nullptr && window->iconic ? 1 : 0;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr) {
    return 0;
  }
  // A minimised window is placed relative to its restored rectangle. SWP_NOMOVE keeps the position
  // and SWP_NOSIZE keeps the size. For rectangle 10,10,110,60 with x 50, y 20, width 200 and
  // height 40, the result is 50,20,250,60 before the limits.
  RECT target = window->iconic ? window->restored : window->rect;
  if ((flags & SWP_NOMOVE) == 0) {
    target = RECT{x, y, x + target.right - target.left, y + target.bottom - target.top};
  }
  if ((flags & SWP_NOSIZE) == 0) {
    target.right = target.left + std::max(0, width);
    target.bottom = target.top + std::max(0, height);
  }
  target = detail::within_tracking_limits(*system, *window, target);
  // Only top-level windows are reordered; controls keep their order in the parent.
  if ((flags & SWP_NOZORDER) == 0 && !window->parent) {
    detail::place_after(*system, hwnd, insert_after);
  }
  // A minimised or full-screen window keeps the new place for when it is
  // restored.
  if (window->iconic) {
    window->restored = target;
    return 1;
  }
  if (window->full_screen) {
    window->windowed = target;
    return 1;
  }
  // The backend is told only about a real change, but the client size is still rechecked.
  if (!(target == window->rect)) {
    window->rect = target;
    system->notify(*window, WindowChange::Geometry);
  }
  detail::update_client_size(*system, hwnd);
  return 1;
}

// Fails for controls, for minimised windows, and when the window is already in the requested
// state. Leaving full screen restores windowed, which SetWindowPos may have updated in the
// meantime.
BOOL SetFullScreen(HWND hwnd, BOOL on) {
  System* system = detail::current();
  Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr || window->parent || window->iconic || window->full_screen == (on != 0)) {
    return 0;
  }
  window->full_screen = on != 0;
  if (window->full_screen) {
    window->windowed = window->rect;
    const DisplayMetrics& metrics = system->metrics();
    window->rect = RECT{0, 0, metrics.screen_width, metrics.screen_height};
  } else {
    window->rect = window->windowed;
  }
  system->notify(*window, WindowChange::Geometry);
  detail::invalidate(*window, nullptr, true);
  detail::update_client_size(*system, hwnd);
  return 1;
}

BOOL IsFullScreen(HWND hwnd) {
  const Window* window = find_window(hwnd);
  return window != nullptr && window->full_screen ? 1 : 0;
}

// Only GW_HWNDPREV is answered: the entry just before this window in its parent's children, or in
// z_order for a top-level window. The first entry gets null.
HWND GetWindow(HWND hwnd, UINT relation) {
  System* system = detail::current();
  const Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (window == nullptr || relation != GW_HWNDPREV) {
    return HWND{};
  }
  const Window* parent = system->window(window->parent);
  const std::vector<HWND>& siblings = parent != nullptr ? parent->children : system->z_order;
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  return at == siblings.end() || at == siblings.begin() ? HWND{} : *(at - 1);
}

void GetClientRect(HWND hwnd, RECT* rect) {
  const Window* window = find_window(hwnd);
  if (rect != nullptr) {
    *rect = window == nullptr ? RECT{} : detail::client_rect(*window);
  }
}

// A top-level window returns its stored screen rectangle. A control is turned into screen
// coordinates through client_origin, which already adds the control's own left and top.
void GetWindowRect(HWND hwnd, RECT* rect) {
  System* system = detail::current();
  const Window* window = system == nullptr ? nullptr : system->window(hwnd);
  if (rect == nullptr) {
    return;
  }
  if (window == nullptr) {
    *rect = RECT{};
    return;
  }
  if (!window->parent) {
    *rect = window->rect;
    return;
  }
  const POINT origin = detail::client_origin(*system, *window);
  *rect = RECT{origin.x, origin.y, origin.x + window->rect.right - window->rect.left,
               origin.y + window->rect.bottom - window->rect.top};
}

}  // namespace pv::win
