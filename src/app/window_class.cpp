/*
 * Registers the main window's class, creates and shows the window, tears both down, and runs the
 * message loop that feeds the procedure.
 */
#include "app/window_class.h"

#include <utility>

#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

void create_main_window(HINSTANCE instance, WindowProc procedure, const View& view, int nCmdShow) {
  WNDCLASS window_class;
  // With these styles, any change of width or height repaints the whole client area, and the black
  // brush fills what the picture does not cover.
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = std::move(procedure);
  window_class.hIcon = LoadIcon(instance, "picvane");
  window_class.hCursor = LoadCursor(HINSTANCE{}, IDC_ARROW);
  window_class.hbrBackground = GetStockObject(BLACK_BRUSH);
  window_class.lpszMenuName = "picvane";
  window_class.lpszClassName = szAppName;
  RegisterClass(window_class);
  // cxClient and cyClient are passed as the outer window size, frame and caption included.
  const HWND hwnd =
      CreateWindow(szAppName, "Picvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                   view.cxClient, view.cyClient, HWND{}, HMENU{}, instance, nullptr);
  ShowWindow(hwnd, nCmdShow);
  UpdateWindow(hwnd);
}

void destroy_main_window(HWND hwnd, HINSTANCE instance) {
  // The window may already be destroyed; the class is unregistered only after it.
  if (IsWindow(hwnd) != 0) DestroyWindow(hwnd);
  UnregisterClass(szAppName, instance);
}

int run_message_loop() {
  MSG msg;
  // The loop stops on WM_QUIT, where GetMessage returns 0, and also on -1 for an error.
  while (GetMessage(&msg, HWND{}, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // The exit code is WM_QUIT's wParam.
  return static_cast<int>(msg.wParam);
}

}  // namespace pv::app
