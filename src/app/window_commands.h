#pragma once
// What the main windows of both desktop programs do alike: measuring the
// display at start-up, the options file in the work directory, the
// scroll-bar and auto-resize commands, the fatal box after a run, the file
// named on the command line, and the About box.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/options_file.h"
#include "app/view.h"
#include "app/window_host.h"
#include "platform/resources.h"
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

// nPlanes, nBitsPixel and nColors of the display; cxChar of the window's font.
void measure_display(win::HWND hwnd, View& view);

// The current directory becomes the work directory and TempPath; returns
// the path of `options_file` in it.
std::string take_work_directory(const char* options_file);

// After the options file is read: Auto-resize refits a held picture, or
// else ShowScrollBars is applied by inverting it and carrying out its command.
void apply_view_options(win::HWND hwnd, View& view);
// "&Auto-resize" (84) and "&Show Scrollbars" (88).
void toggle_auto_resize(win::HWND hwnd, View& view);
void toggle_scroll_bars(win::HWND hwnd, View& view);
// "Save &All Options" (92): tells the user when the file cannot be created.
void save_all_options(win::HWND hwnd, const std::string& path, std::span<const OptionField> fields);

// Runs a coding run. A fatal error shows its box, posts the quit message
// with 1 and gives false.
bool guarded_run(win::HWND hwnd, WindowHost& host, const std::function<void()>& run);

// The format letter of a name's extension, in any case: 'j' for .jpg and
// .jpeg, 'g' for .gif, 't' for .tga; 0 for others.
char format_of_extension(const std::string& name);
// The letter of a file named on the command line when it is one of
// `letters` and can be read. Otherwise the user is told, naming `kinds`
// ("a JPEG or GIF"), and the result is 0.
char command_line_format(win::HWND hwnd, const std::string& path, std::string_view letters,
                         const std::string& kinds);

// The About box: two centred lines and a button that closes it.
constexpr int kIdAboutTitle = 103;
constexpr int kIdAboutLine = 104;
constexpr int kIdAboutClose = 114;
win::DialogTemplate about_dialog_template(const char* title_line, const char* second_line);
void run_about_box(win::HINSTANCE instance, win::HWND owner);

}  // namespace pv::app
