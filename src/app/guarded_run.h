#pragma once
// A coding run started from the main window, with its fatal errors caught.

#include <functional>

#include "app/window_host.h"
#include "platform/win_types.h"

namespace pv::app {

// Runs a coding run. A fatal error shows its box, posts the quit message
// with 1 and gives false.
bool guarded_run(win::HWND hwnd, WindowHost& host, const std::function<void()>& run);

}  // namespace pv::app
