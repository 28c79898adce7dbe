#pragma once
// The main() of a desktop program on real windows.

#include <memory>
#include <string>

#include "app/main_window.h"
#include "platform/session.h"

namespace pv::app {

using WindowFactory = std::unique_ptr<MainWindow> (*)(win::Session& session);

template <class Window>
std::unique_ptr<MainWindow> make_window(win::Session& session) {
  return std::make_unique<Window>(session);
}

// The program's --help text: its command line, the extensions of the
// formats it opens and its options file.
std::string usage_text(const Program& program);

// `--help` or `-h` prints the usage, `--version` the program's name and
// version; both end with 0 before any window opens. An unknown option is
// told with the usage and ends with 2. Otherwise the window made by
// `make_window` opens the files or folder named (see
// MainWindow::open_arguments), `--fit` starting in fit view, and runs until
// it is closed; the result is its code.
int run_desktop_program(int argc, char** argv, const Program& program, WindowFactory make_window);

}  // namespace pv::app
