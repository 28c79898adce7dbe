#pragma once
// The main window's class, its creation and end, and the message loop.

#include "app/view.h"
#include "platform/win_types.h"

namespace pv::app {

// Both programs' window class, with the menu "picvane".
inline constexpr const char* szAppName = "Picvane v1.00";

// Registers the class with `procedure` and creates and shows the main window
// "Picvane" at the view's client size.
void create_main_window(win::HINSTANCE instance, win::WindowProc procedure, const View& view,
                        int nCmdShow);
// Destroys the main window if it is still there and unregisters the class,
// whose procedure points at the window object going away.
void destroy_main_window(win::HWND hwnd, win::HINSTANCE instance);
// The message loop; returns the quit message's exit code.
int run_message_loop();

}  // namespace pv::app
