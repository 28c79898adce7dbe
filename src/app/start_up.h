#pragma once
// What the main window measures and takes at start-up: the display and the
// work directory.

#include <string>

#include "app/view.h"
#include "platform/win_types.h"

namespace pv::app {

// nPlanes, nBitsPixel and nColors of the display; cxChar of the window's font.
void measure_display(win::HWND hwnd, View& view);

// The current directory becomes the work directory and TempPath; returns
// the path of `options_file` in it, or an empty path (no options file) with
// a message when the directory no longer exists.
std::string take_work_directory(win::HWND hwnd, const char* options_file);

}  // namespace pv::app
