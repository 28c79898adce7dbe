#pragma once
// The layer's state and the helpers its parts share; internal to pv_platform.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dib.h"
#include "platform/backend.h"
#include "platform/resources.h"
#include "platform/win_constants.h"
#include "platform/win_types.h"
#include "platform/window_state.h"

namespace pv::win::detail {

// Gestures on controls travel as messages of their own, so they take effect
// in queue order when the dialog's loop dispatches them.
constexpr UINT kClickMessage = 0x300;
constexpr UINT kListClickMessage = 0x301;
constexpr UINT kListDoubleClickMessage = 0x302;
constexpr UINT kScrollMessage = 0x303;

// The system palette: entries below kFirstFreeSlot and from kEndFreeSlot on
// hold the static colours; those between are free for programs' palettes.
constexpr int kFirstFreeSlot = 10;
constexpr int kEndFreeSlot = 246;

template <typename T, typename H>
class HandleTable {
 public:
  using Key = decltype(H::value);

  // Returns a null handle when every number is taken.
  H add(std::unique_ptr<T> item) {
    for (size_t tries = 0; tries <= static_cast<size_t>(Key(~Key{0})); ++tries) {
      ++last_;
      if (last_ != 0 && !items_.contains(last_)) {
        items_.emplace(last_, std::move(item));
        return H{last_};
      }
    }
    return H{};
  }
  T* find(H handle) const {
    auto found = items_.find(handle.value);
    return found == items_.end() ? nullptr : found->second.get();
  }
  std::unique_ptr<T> remove(H handle) {
    auto found = items_.find(handle.value);
    if (found == items_.end()) {
      return nullptr;
    }
    std::unique_ptr<T> item = std::move(found->second);
    items_.erase(found);
    return item;
  }
  // In handle order, which is creation order until the numbers wrap.
  const std::map<Key, std::unique_ptr<T>>& items() const { return items_; }

 private:
  std::map<Key, std::unique_ptr<T>> items_;
  Key last_ = 0;
};

struct WindowClass {
  UINT style = 0;
  WindowProc proc;
  const IconTemplate* icon = nullptr;
  HCURSOR cursor;
  HBRUSH background;
  std::string menu_name;
};

struct Timer {
  HWND window;
  UINT id = 0;
  UINT interval = 0;
  uint64_t due = 0;
};

struct DeviceContext {
  HWND window;  // null for the screen
  RECT clip;
  HPALETTE palette;
  bool force_background = false;
  int map_mode = MM_TEXT;
};

struct Palette {
  std::vector<PALETTEENTRY> entries;
  // System-palette entry of each logical entry after the last realisation;
  // empty until the palette has been realised.
  std::vector<uint8_t> slots;
};

// The names of one drop, until DragFinish.
struct DroppedFiles {
  std::vector<std::string> names;
};

class System {
 public:
  explicit System(Backend& backend);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // A window that is alive, or null.
  Window* window(HWND hwnd) const;
  const DisplayMetrics& metrics() const { return backend.metrics(); }
  void notify(const Window& window, WindowChange change) { backend.window_changed(window, change); }
  // Frees destroyed windows once no call of the layer is still using them.
  void release_retired();

  Backend& backend;
  ResourceTable resources;
  std::map<std::string, WindowClass> classes;  // by lower-case name
  HandleTable<Window, HWND> windows;
  std::vector<std::unique_ptr<Window>> retired;
  std::vector<HWND> z_order;  // top-level windows, front to back
  std::deque<MSG> queue;
  bool quit_posted = false;
  int quit_code = 0;
  std::vector<Timer> timers;
  HandleTable<DeviceContext, HDC> device_contexts;
  HandleTable<Palette, HPALETTE> palettes;
  HPALETTE default_palette;
  std::array<uint32_t, 256> system_palette{};
  HandleTable<Menu, HMENU> menus;
  HandleTable<DroppedFiles, HDROP> drops;
  std::vector<const IconTemplate*> icons;  // HICON n is icons[n - 1]
  HWND focus;
  HWND active;
  HCURSOR cursor;
  int cursor_count = 0;
  UINT held_keys = 0;  // MK_SHIFT, MK_CONTROL
  int call_depth = 0;  // window procedures and modal loops running
  bool palette_broadcast = false;
};

// The system of the live session, or null.
System* current();

// Keeps System::call_depth raised while a procedure or loop runs.
class CallScope {
 public:
  explicit CallScope(System& system) : system_(system) { ++system_.call_depth; }
  ~CallScope() { --system_.call_depth; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  System& system_;
};

// Rectangles.
inline bool is_empty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
RECT intersect(const RECT& a, const RECT& b);
RECT unite(const RECT& a, const RECT& b);
RECT client_rect(const Window& window);

// Windows. An empty `procedure` takes the class's; dialogs and controls
// bring their own.
HWND create_window(System& system, const std::string& class_name, const char* text, DWORD style,
                   RECT rect, HWND parent, HWND owner, int id, void* param, WindowProc procedure);
const WindowClass* find_class(const System& system, const std::string& class_name);
// The built-in classes of dialogs and controls, by their lower-case name.
bool is_builtin_class(const std::string& key);
WindowKind kind_of_builtin(const std::string& key);
// Screen position of the client area's top left corner.
POINT client_origin(const System& system, const Window& window);
// Recomputes the client size from the outer size, bars and menu; on a change
// resizes the surface, invalidates and sends WM_SIZE.
void update_client_size(System& system, HWND hwnd);
void invalidate(Window& window, const RECT* rect, bool erase);
void activate(System& system, HWND hwnd);
// The dialog gives a control the focus (first control, Tab, access key): an
// edit's whole text is selected, so that typing replaces it.
void focus_from_dialog(HWND control);
// A control that Tab, an access key or the dialog's start can focus.
bool takes_focus(const Window& control);
int menu_lines(const System& system, const Menu& menu, int bar_width);
HMENU load_menu(System& system, const MenuTemplate& menu_template);
MenuItem* find_menu_item(std::vector<MenuItem>& items, UINT id);
// The built-in procedure of a control kind.
WindowProc control_procedure(WindowKind kind);
bool is_control_kind(WindowKind kind);

// Painting.
// Puts the system palette into its start state: the static colours.
void reset_system_palette(System& system);
// Sends WM_PALETTECHANGED to every top-level window; palettes realised
// meanwhile are realised in the background.
void broadcast_palette_changed(System& system, HWND changed_by);
// The colour that entry `index` of the context's logical palette shows.
uint32_t logical_entry_color(System& system, const DeviceContext& context, int index);
// The colour the display shows for an RGB value (0x00RRGGBB).
uint32_t nearest_device_color(const System& system, uint32_t color);
uint32_t brush_color(HBRUSH brush);
void fill_rect(System& system, HDC hdc, const RECT& rect, uint32_t color);
void resize_surface(Window& window, int width, int height);

}  // namespace pv::win::detail
