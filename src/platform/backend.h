#pragma once
// The seam between the layer and what presents it. The layer owns every
// rule; a backend supplies the display's measures and a clock, waits for
// input, answers message boxes and is told of every visible change so that
// it can show it. Input comes back through platform/input.h.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/win_types.h"
#include "platform/window_state.h"

namespace pv::win {

// Programs estimate their menu bar's lines from the client width in average
// characters: from this many on, one line. A backend whose bar never wraps
// keeps it at least that wide, so the estimate agrees with it.
constexpr int kOneMenuLineCharacters = 27;

struct DisplayMetrics {
  int screen_width = 640;
  int screen_height = 480;
  int planes = 1;
  int bits_per_pixel = 24;
  int frame_width = 4;  // sizing frame, each side
  int frame_height = 4;
  int dialog_frame_width = 4;
  int dialog_frame_height = 4;
  int caption_height = 20;
  int menu_height = 18;  // one line of the menu bar
  int vscroll_width = 17;
  int hscroll_height = 17;
  int char_width = 8;  // average character width of the system font
  int char_height = 16;
};

struct MessageBoxRequest {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type = 0;  // MB_ buttons and icon

  // What a scripted box answers when no answer was given: the first button.
  int default_answer() const;
};

enum class WindowChange {
  Text,
  Typed,  // an edit's text after a typed character
  Geometry,
  Visibility,
  ScrollBars,
  Enabled,
  Focus,
  Activation,
  ControlState,
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual const DisplayMetrics& metrics() const = 0;
  // Milliseconds on a clock that only moves forward; timers run on it.
  virtual uint64_t now() const = 0;
  // The layer has nothing to deliver. Return once input may have arrived or
  // the clock has reached `deadline` (the next timer), whichever is first.
  virtual void wait(std::optional<uint64_t> deadline) = 0;
  // Take in pending input without blocking; called before each peek.
  virtual void poll() {}
  // Show a modal message box and return the answer (IDOK, IDYES, ...).
  virtual int message_box(const MessageBoxRequest& request) = 0;

  virtual void window_created(const Window&) {}
  virtual void window_changed(const Window&, WindowChange) {}
  virtual void window_destroyed(HWND) {}
  // The program drew into this part of the window's surface.
  virtual void surface_updated(const Window&, const RECT&) {}
  virtual void menu_changed(const Menu&) {}
  virtual void cursor_changed(HCURSOR, int /*display_count*/) {}
  // The width of the menu's bar on one line, for a backend whose menu bar
  // never wraps: the layer then counts one menu line and keeps a sizable
  // window at least that wide. Empty where the bar wraps onto more lines.
  virtual std::optional<int> menu_bar_width(const Menu&) const { return std::nullopt; }
};

}  // namespace pv::win
