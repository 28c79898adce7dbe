/*
 * Toggles the Auto-resize and Show Scrollbars options in the shared Options and brings the window
 * in line, either refitting a loaded picture or setting both scroll ranges directly.
 */
#include "app/view_toggles.h"

#include "core/options.h"
#include "picture/picture.h"
#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

namespace {

void apply_show_scroll_bars(HWND hwnd, View& view) {
  // Inverting first and then running the toggle, which inverts again, keeps the stored value and
  // applies it: ShowScrollBars 1 becomes 0, then the toggle sets 1 and shows both bars.
  options().ShowScrollBars = options().ShowScrollBars != 0 ? 0 : 1;
  toggle_scroll_bars(hwnd, view);
}

}  // namespace

void apply_view_options(HWND hwnd, View& view) {
  if (options().AutoResize == 0) {
    apply_show_scroll_bars(hwnd, view);
    return;
  }
  // With Auto-resize on, ShowScrollBars is not applied; only a loaded picture is refitted.
  if (current_picture().image_loaded != 0) ReSizeWindow(hwnd, view, current_picture());
}

void toggle_auto_resize(HWND hwnd, View& view) {
  Options& settings = options();
  if (settings.AutoResize != 0) {
    settings.AutoResize = 0;
    // Turning Auto-resize off applies the stored ShowScrollBars value again.
    apply_show_scroll_bars(hwnd, view);
    return;
  }
  settings.AutoResize = 1;
  if (current_picture().image_loaded != 0) ReSizeWindow(hwnd, view, current_picture());
}

void toggle_scroll_bars(HWND hwnd, View& view) {
  Options& settings = options();
  // Offsets and positions go back to 0 either way, matching bars that start at 0.
  reset_view(view);
  if (settings.ShowScrollBars != 0) {
    settings.ShowScrollBars = 0;
    view.hscroll_on = 0;
    view.vscroll_on = 0;
    SetScrollRange(hwnd, SB_HORZ, 0, 0, 0);
    SetScrollRange(hwnd, SB_VERT, 0, 0, 0);
    return;
  }
  settings.ShowScrollBars = 1;
  // Showing sets the ranges only; hscroll_on and vscroll_on keep their values.
  SetScrollRange(hwnd, SB_HORZ, 0, 100, 0);
  SetScrollRange(hwnd, SB_VERT, 0, 100, 0);
}

}  // namespace pv::app
