/*
 * Simulates user input for tests. Most calls post the message that a real click, keystroke or
 * mouse event would, so it acts only when a message loop dispatches it. Most also drop input aimed
 * at a missing or disabled window. Some act at once: focus and access keys set focus directly, key
 * and wheel calls store the held keys that GetKeyState reads, mouse moves set the cursor, and
 * resize, minimise, restore and activate call the window functions.
 */
#include "platform/input.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/session.h"
#include "platform/system.h"
#include "platform/win_api.h"

namespace pv::win::input {
namespace {

using detail::System;

const Window* enabled_window(HWND hwnd) {
  const Window* window = find_window(hwnd);
  return window != nullptr && window->enabled ? window : nullptr;
}

LPARAM point_param(POINT point) {
  // Each coordinate is cut to 16 bits, x in the low word and y in the high; -1 becomes 0xFFFF.
  return make_long(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}

// As the mouse moves, the system shows the cursor of the window beneath it.
void show_cursor_of(const Window& window) {
  const System* system = detail::current();
  const detail::WindowClass* window_class = detail::find_class(*system, window.class_name);
  // A window whose class is unknown or has no cursor leaves the current cursor unchanged.
  if (window_class != nullptr && window_class->cursor) {
    SetCursor(window_class->cursor);
  }
}

}  // namespace

void click(HWND button) {
  // Posts a private message without checking enabled, so the control itself decides what a click
  // does.
  PostMessage(button, detail::kClickMessage, 0, 0);
}

void type_text(HWND edit, std::string_view text, int caret) {
  // Replaces the whole text: select all, one backspace deletes it, then each character follows as
  // WM_CHAR.
  PostMessage(edit, EM_SETSEL, 0, make_long(0, 0xFFFF));
  PostMessage(edit, WM_CHAR, '\b', 0);
  for (char c : text) {
    // The cast keeps bytes above 127 from sign-extending into a huge WPARAM.
    PostMessage(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
  }
  if (caret >= 0) {
    // Both ends are the same, giving an empty selection. "abc" with caret 1 leaves it between a
    // and b.
    PostMessage(edit, EM_SETSEL, 0, make_long(static_cast<WORD>(caret), static_cast<WORD>(caret)));
  }
}

void dialog_focus(HWND control) {
  if (enabled_window(control) != nullptr) {
    detail::focus_from_dialog(control);
  }
}

bool access_key(HWND dialog, char letter) {
  const Window* window = enabled_window(dialog);
  if (window == nullptr) {
    return false;
  }
  auto marks = [letter](const std::string& text) {
    // Stopping one short means a trailing '&' marks nothing.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == '&' && std::tolower(static_cast<unsigned char>(text[i + 1])) ==
                                std::tolower(static_cast<unsigned char>(letter))) {
        return true;
      }
      if (text[i] == '&') {
        // So in "&&B" the pair is skipped and B is not marked.
        ++i;  // "&&" is a plain ampersand
      }
    }
    return false;
  };
  const std::vector<HWND>& controls = window->children;
  for (size_t i = 0; i < controls.size(); ++i) {
    const Window* label = find_window(controls[i]);
    if (label == nullptr || label->kind != WindowKind::Static || !marks(label->text)) {
      continue;
    }
    // Focus goes to the first enabled, visible, focusable control after the label. If none
    // follows, the search goes on with later labels.
    for (size_t next = i + 1; next < controls.size(); ++next) {
      const Window* control = find_window(controls[next]);
      if (control != nullptr && control->enabled && control->visible &&
          detail::takes_focus(*control)) {
        detail::focus_from_dialog(controls[next]);
        return true;
      }
    }
  }
  return false;
}

void select_entry(HWND list, int index) {
  PostMessage(list, detail::kListClickMessage, static_cast<WPARAM>(index), 0);
}

void double_click_entry(HWND list, int index) {
  PostMessage(list, detail::kListDoubleClickMessage, static_cast<WPARAM>(index), 0);
}

void scroll(HWND control, WPARAM code, int thumb_pos) {
  PostMessage(control, detail::kScrollMessage, code, thumb_pos);
}

void scroll_window(HWND hwnd, int bar, WPARAM code, int thumb_pos) {
  if (enabled_window(hwnd) == nullptr) {
    return;
  }
  // Any bar other than SB_VERT means horizontal; the thumb position goes in the low word of
  // lParam.
  PostMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, code,
              make_long(static_cast<WORD>(thumb_pos), 0));
}

void press_enter(HWND dialog) {
  const Window* window = enabled_window(dialog);
  if (window == nullptr) {
    return;
  }
  for (HWND child : window->children) {
    const Window* button = find_window(child);
    // The first default push button among the children, in children order, is clicked.
    if (button != nullptr && button->kind == WindowKind::Button &&
        (button->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      click(child);
      return;
    }
  }
  // Without a default button, the IDOK command is posted as if an OK button were clicked.
  PostMessage(dialog, WM_COMMAND, IDOK, make_long(GetDlgItem(dialog, IDOK).value, BN_CLICKED));
}

void press_escape(HWND dialog) {
  if (enabled_window(dialog) != nullptr) {
    PostMessage(dialog, WM_COMMAND, IDCANCEL,
                make_long(GetDlgItem(dialog, IDCANCEL).value, BN_CLICKED));
  }
}

bool choose_menu_command(HWND hwnd, UINT id) {
  System* system = detail::current();
  const Window* window = enabled_window(hwnd);
  Menu* menu = window == nullptr ? nullptr : system->menus.find(window->menu);
  const MenuItem* item = menu == nullptr ? nullptr : detail::find_menu_item(menu->items, id);
  // False for no menu, no such item, or a grayed or disabled item.
  if (item == nullptr || (item->state & (MF_GRAYED | MF_DISABLED)) != 0) {
    return false;
  }
  PostMessage(hwnd, WM_COMMAND, id, 0);
  return true;
}

void mouse_move(HWND hwnd, POINT point) {
  const Window* window = enabled_window(hwnd);
  if (window == nullptr) {
    return;
  }
  show_cursor_of(*window);
  PostMessage(hwnd, WM_MOUSEMOVE, 0, point_param(point));
}

void mouse_move_nonclient(HWND hwnd, WPARAM hit_code) {
  if (enabled_window(hwnd) == nullptr) {
    return;
  }
  // Outside the client area the arrow always shows.
  SetCursor(LoadCursor(HINSTANCE{}, IDC_ARROW));
  PostMessage(hwnd, WM_NCMOUSEMOVE, hit_code, 0);
}

void left_button_down(HWND hwnd, POINT point) {
  if (enabled_window(hwnd) != nullptr) {
    PostMessage(hwnd, WM_LBUTTONDOWN, 0, point_param(point));
  }
}

void left_button_up(HWND hwnd, POINT point) {
  if (enabled_window(hwnd) != nullptr) {
    PostMessage(hwnd, WM_LBUTTONUP, 0, point_param(point));
  }
}

void key_down(HWND hwnd, int virtual_key, UINT held) {
  if (enabled_window(hwnd) != nullptr) {
    // Held keys are stored at post time, not at dispatch. Handlers of earlier queued keys see the
    // latest value.
    detail::current()->held_keys = held;
    PostMessage(hwnd, WM_KEYDOWN, static_cast<WPARAM>(virtual_key), 0);
  }
}

void wheel(HWND hwnd, int delta, UINT held) {
  if (enabled_window(hwnd) != nullptr) {
    detail::current()->held_keys = held;
    // The held flags go in the low word of wParam and the delta in the high word; -120 becomes
    // 0xFF88.
    PostMessage(hwnd, WM_MOUSEWHEEL,
                static_cast<WPARAM>(make_long(static_cast<WORD>(held), static_cast<WORD>(delta))),
                0);
  }
}

void close(HWND hwnd) {
  if (enabled_window(hwnd) != nullptr) {
    PostMessage(hwnd, WM_CLOSE, 0, 0);
  }
}

void resize(HWND hwnd, int width, int height) {
  if (enabled_window(hwnd) != nullptr) {
    // Changes only the size; position and z-order stay.
    SetWindowPos(hwnd, HWND{}, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }
}

void minimise(HWND hwnd) {
  if (enabled_window(hwnd) != nullptr) {
    ShowWindow(hwnd, SW_MINIMIZE);
  }
}

void restore(HWND hwnd) {
  if (enabled_window(hwnd) != nullptr) {
    ShowWindow(hwnd, SW_RESTORE);
  }
}

void activate(HWND hwnd) {
  // Unlike most calls here, a disabled window can still be activated.
  if (System* system = detail::current()) {
    detail::activate(*system, hwnd);
  }
}

void foreign_palette_change(int entries) {
  System* system = detail::current();
  if (system == nullptr) {
    return;
  }
  // The other program's colours: each differs from what the entry held.
  for (int slot = detail::kFirstFreeSlot;
       slot < detail::kEndFreeSlot && slot < detail::kFirstFreeSlot + entries; ++slot) {
    // XOR with all 24 bits changes every channel. Doing it twice restores the colour.
    system->system_palette[static_cast<size_t>(slot)] ^= 0xFFFFFF;
  }
  // The empty handle means no window of this program made the change.
  detail::broadcast_palette_changed(*system, HWND{});
}

}  // namespace pv::win::input
