/*
 * Implements what the rows shared by both programs do and when they are greyed or checked, and
 * builds a menu template from a row table. Commands either call a MainWindow command, post a
 * close, or flip a field of the global options. The state functions read only the global options
 * or display. menu_template walks the rows in order and opens a popup at each change of title.
 */
#include "app/menu.h"

#include <string_view>

#include "app/main_window.h"
#include "app/view_toggles.h"
#include "core/options.h"
#include "picture/picture.h"
#include "platform/win_api.h"
#include "platform/win_constants.h"

namespace pv::app {

using namespace pv::win;

void run_open(MainWindow& window) {
  window.open_command();
}

void run_jpeg_options(MainWindow& window) {
  window.jpeg_options_command();
}

void run_memory_options(MainWindow& window) {
  window.memory_options_command();
}

void run_save_all_options(MainWindow& window) {
  window.save_all_options_command();
}

void run_exit(MainWindow& window) {
  // Sent rather than acted on here, so the window's own WM_CLOSE handling decides how the program
  // ends.
  SendMessage(window.hwnd(), WM_CLOSE, 0, 0);
}

void run_eight_bit_bitmap(MainWindow&) {
  // Any nonzero value counts as on, so a stored 5 becomes 0 and 0 becomes 1.
  options().Use_8bitBm = options().Use_8bitBm != 0 ? 0 : 1;
}

void run_auto_resize(MainWindow& window) {
  toggle_auto_resize(window.hwnd(), window.view());
}

void run_show_scrollbars(MainWindow& window) {
  toggle_scroll_bars(window.hwnd(), window.view());
}

void run_about(MainWindow& window) {
  window.about_command();
}

bool display_has_palette(const MainWindow&) {
  return display().nColors <= 256;
}

bool eight_bit_on(const MainWindow&) {
  return options().Use_8bitBm != 0;
}

bool auto_resize_on(const MainWindow&) {
  return options().AutoResize != 0;
}

bool scroll_bars_on(const MainWindow&) {
  return options().ShowScrollBars != 0;
}

MenuTemplate menu_template(std::span<const CommandRow> rows) {
  MenuTemplate menu{"picvane", {}};
  for (const CommandRow& row : rows) {
    // Titles are compared by text, not by pointer. Only a change from the last popup's title opens
    // a new one, so the titles File, File, Options, File give three popups, two of them named
    // File.
    if (menu.items.empty() || std::string_view(menu.items.back().text) != row.popup) {
      menu.items.push_back(MenuItemTemplate{row.popup, 0, 0, {}});
    }
    std::vector<MenuItemTemplate>& items = menu.items.back().items;
    if (row.text == nullptr) {
      // A row without text becomes a separator with id 0.
      items.push_back(MenuItemTemplate{"", 0, MF_SEPARATOR, {}});
    } else {
      // The row's initial flags, such as MF_GRAYED or MF_CHECKED, go into the template unchanged.
      items.push_back(MenuItemTemplate{row.text, row.id, row.initial, {}});
    }
  }
  return menu;
}

}  // namespace pv::app
