#pragma once
// The Options menu's view toggles, and applying them after the options file
// is read.

#include "app/view.h"
#include "platform/win_types.h"

namespace pv::app {

// After the options file is read: Auto-resize refits a held picture, or
// else ShowScrollBars is applied by inverting it and carrying out its command.
void apply_view_options(win::HWND hwnd, View& view);
// The "&Auto-resize" and "&Show Scrollbars" commands.
void toggle_auto_resize(win::HWND hwnd, View& view);
void toggle_scroll_bars(win::HWND hwnd, View& view);

}  // namespace pv::app
