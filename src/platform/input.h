#pragma once
// What the user does, as a backend reports it to the layer. Gestures on
// controls and windows are queued as messages and take effect when the
// program's loop dispatches them, in order with everything else; resizing,
// minimising and activation happen at once, as the system's own sizing and
// activation do.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace pv::win::input {

// Dialog controls.
void click(HWND button);
// Replaces the edit's text as typed: all selected, erased, then each
// character in turn, each notifying the dialog with EN_CHANGE; then the
// caret goes to `caret`, or stays after the text.
void type_text(HWND edit, std::string_view text, int caret = -1);
// The user moved the focus to a dialog's control by Tab or an access key.
void dialog_focus(HWND control);
// Alt and a letter in a dialog: a label whose text marks that letter ("&x")
// gives the focus to the next control after it that takes the focus.
// Returns false when no label marks the letter.
bool access_key(HWND dialog, char letter);
void select_entry(HWND list, int index);
void double_click_entry(HWND list, int index);
// A scroll-bar control, or a window's own bar (SB_HORZ, SB_VERT): one scroll
// code with the thumb position for the thumb codes.
void scroll(HWND control, WPARAM code, int thumb_pos = 0);
void scroll_window(HWND hwnd, int bar, WPARAM code, int thumb_pos = 0);
// The Enter key in a dialog: the default push button, or OK without one.
void press_enter(HWND dialog);
// The Escape key in a dialog: Cancel, whether or not it has such a button.
void press_escape(HWND dialog);

// Windows. Mouse positions are in client coordinates.
// Returns false when the item does not exist, is greyed or the window is
// disabled.
bool choose_menu_command(HWND hwnd, UINT id);
void mouse_move(HWND hwnd, POINT point);
void mouse_move_nonclient(HWND hwnd, WPARAM hit_code);
void left_button_down(HWND hwnd, POINT point);
void left_button_up(HWND hwnd, POINT point);
// A key pressed in a program window (VK_ code) and the wheel turned over it
// (in WHEEL_DELTA steps, positive away from the user); `held` is MK_SHIFT
// and MK_CONTROL.
void key_down(HWND hwnd, int virtual_key, UINT held);
void wheel(HWND hwnd, int delta, UINT held);
void close(HWND hwnd);
// Files dropped on the window; nothing happens unless it accepts files.
bool accepts_files(HWND hwnd);
void drop_files(HWND hwnd, std::vector<std::string> names);
void resize(HWND hwnd, int width, int height);
void minimise(HWND hwnd);
void restore(HWND hwnd);
// The window becomes the active one and is asked to realise its palette.
void activate(HWND hwnd);
// Another program took over `entries` free entries of the system palette.
void foreign_palette_change(int entries);

}  // namespace pv::win::input
