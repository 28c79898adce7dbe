/*
 * Gathers the main window's commands: measuring the display, taking the work directory, the view
 * toggles, saving options, running a step under a fatal-error guard, choosing a loader by file
 * extension, and the About box. The window class, main window and message loop are handled here as
 * well. The toggles work through the shared Options and View, and refit through ReSizeWindow.
 */
#include "app/window_commands.h"

#include <cctype>
#include <filesystem>
#include <utility>

#include "core/options.h"
#include "jpeghost/errors.h"
#include "picture/picture.h"
#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

namespace {

void apply_show_scroll_bars(HWND hwnd, View& view) {
  // Inverting here and again in toggle_scroll_bars leaves the stored value and applies it.
  options().ShowScrollBars = options().ShowScrollBars != 0 ? 0 : 1;
  toggle_scroll_bars(hwnd, view);
}

}  // namespace

void measure_display(HWND hwnd, View& view) {
  const HDC hdc = GetDC(hwnd);
  Display& d = display();
  d.nPlanes = static_cast<int16_t>(GetDeviceCaps(hdc, PLANES));
  d.nBitsPixel = static_cast<int16_t>(GetDeviceCaps(hdc, BITSPIXEL));
  d.nColors = colors_of_display(d.nPlanes, d.nBitsPixel);
  TEXTMETRIC metrics;
  GetTextMetrics(hdc, &metrics);
  view.cxChar = static_cast<int16_t>(metrics.tmAveCharWidth);
  ReleaseDC(hwnd, hdc);
}

std::string take_work_directory(const char* options_file) {
  std::error_code error;
  // On failure the name is empty, and the result becomes "/" followed by the file name.
  const std::string work_directory = std::filesystem::current_path(error).string();
  options().TempPath = work_directory;
  std::string path = work_directory;
  if (path.empty() || path.back() != '/') path += '/';
  return path + options_file;
}

void apply_view_options(HWND hwnd, View& view) {
  if (options().AutoResize == 0) {
    apply_show_scroll_bars(hwnd, view);
    return;
  }
  // With Auto-resize on, only a loaded picture is refitted.
  if (current_picture().image_loaded != 0) ReSizeWindow(hwnd, view, current_picture());
}

void toggle_auto_resize(HWND hwnd, View& view) {
  Options& o = options();
  if (o.AutoResize != 0) {
    o.AutoResize = 0;
    apply_show_scroll_bars(hwnd, view);
    return;
  }
  o.AutoResize = 1;
  if (current_picture().image_loaded != 0) ReSizeWindow(hwnd, view, current_picture());
}

void toggle_scroll_bars(HWND hwnd, View& view) {
  Options& o = options();
  // Offsets and positions go back to 0 whether the bars are shown or hidden.
  reset_view(view);
  if (o.ShowScrollBars != 0) {
    o.ShowScrollBars = 0;
    view.hscroll_on = 0;
    view.vscroll_on = 0;
    SetScrollRange(hwnd, SB_HORZ, 0, 0, 0);
    SetScrollRange(hwnd, SB_VERT, 0, 0, 0);
    return;
  }
  o.ShowScrollBars = 1;
  SetScrollRange(hwnd, SB_HORZ, 0, 100, 0);
  // Showing sets the ranges only; hscroll_on and vscroll_on keep their values.
  SetScrollRange(hwnd, SB_VERT, 0, 100, 0);
}

void save_all_options(HWND hwnd, const std::string& path, std::span<const OptionField> fields) {
  // A failed write is only reported; nothing is retried.
  if (!write_options_file(path, fields, options())) {
    MessageBox(hwnd, "Unable to create options file", nullptr, MB_OK | MB_ICONEXCLAMATION);
  }
}

// Only FatalError is caught: the host's run is ended before the box, and then a quit with code 1
// is posted; false tells the caller to stop. Other exceptions pass through.
bool guarded_run(HWND hwnd, WindowHost& host, const std::function<void()>& run) {
  try {
    run();
    return true;
  } catch (const FatalError& error) {
    host.end_of_run();
    MessageBox(hwnd, error.what(), kFatalErrorCaption, MB_OK | MB_ICONHAND);
    PostQuitMessage(1);
    return false;
  }
}

char format_of_extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  // Only a dot after the last '/' starts an extension, so "dir.v/file" gives 0.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "jpg" || extension == "jpeg") return 'j';
  if (extension == "gif") return 'g';
  if (extension == "tga") return 't';
  return 0;
}

char command_line_format(HWND hwnd, const std::string& path, std::string_view letters,
                         const std::string& kinds) {
  const char format = format_of_extension(path);
  // The format must be one of `letters`, e.g. "x.tga" with letters "jg" is refused with a message
  // naming `kinds`.
  if (format == 0 || letters.find(format) == std::string_view::npos) {
    const std::string text = "Cannot open " + path + ": not " + kinds + " file name.";
    MessageBox(hwnd, text.c_str(), "Picvane", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // The file is opened for reading and closed again only to check that it opens; a failure returns
  // 0.
  const HFILE file = _lopen(path.c_str(), OF_READ);
  if (file == HFILE_ERROR) {
    const std::string text = "Cannot open " + path + "!";
    MessageBox(hwnd, text.c_str(), "Picvane", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  _lclose(file);
  return format;
}

DialogTemplate about_dialog_template(const char* title_line, const char* second_line) {
  // Positions and sizes are in dialog units: a 140 x 64 box with two centred text lines and a
  // default OK button.
  DialogTemplate dialog{
      "About", "Picvane", 30, 30, 140, 64, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, {}};
  dialog.controls = {
      {kIdAboutTitle, ControlKind::Static, title_line, 0, 8, 140, 10, SS_CENTER},
      {kIdAboutLine, ControlKind::Static, second_line, 0, 22, 140, 10, SS_CENTER},
      {kIdAboutClose, ControlKind::Button, "OK", 50, 42, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  return dialog;
}

void run_about_box(HINSTANCE instance, HWND owner) {
  DialogBox(instance, "About", owner, [](HWND hDlg, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    // Returning 1 from WM_INITDIALOG lets the dialog set the default focus.
    if (message == WM_INITDIALOG) return 1;
    if (message != WM_COMMAND) return 0;
    // The OK button, IDOK and IDCANCEL (Esc or the close box) all end the dialog with 1.
    if (wParam == kIdAboutClose || wParam == IDOK || wParam == IDCANCEL) {
      EndDialog(hDlg, 1);
      return 1;
    }
    return 0;
  });
}

void create_main_window(HINSTANCE instance, WindowProc procedure, const View& view, int nCmdShow) {
  WNDCLASS window_class;
  // With these styles, any change of width or height repaints the whole client area.
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = std::move(procedure);
  window_class.hIcon = LoadIcon(instance, "picvane");
  window_class.hCursor = LoadCursor(HINSTANCE{}, IDC_ARROW);
  window_class.hbrBackground = GetStockObject(BLACK_BRUSH);
  window_class.lpszMenuName = "picvane";
  window_class.lpszClassName = szAppName;
  RegisterClass(window_class);
  // The client size is passed as the outer window size.
  const HWND hwnd =
      CreateWindow(szAppName, "Picvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                   view.cxClient, view.cyClient, HWND{}, HMENU{}, instance, nullptr);
  ShowWindow(hwnd, nCmdShow);
  UpdateWindow(hwnd);
}

void destroy_main_window(HWND hwnd, HINSTANCE instance) {
  // The window may already be gone; the class is unregistered only after it.
  if (IsWindow(hwnd) != 0) DestroyWindow(hwnd);
  UnregisterClass(szAppName, instance);
}

int run_message_loop() {
  MSG msg;
  // The loop stops on WM_QUIT (0) and also on -1 for an error; the exit code is WM_QUIT's wParam.
  while (GetMessage(&msg, HWND{}, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace pv::app
