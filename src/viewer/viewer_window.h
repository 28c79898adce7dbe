#pragma once
// picvanev's main window: the shared main window without saving, editing,
// Targa, batch conversion or slide show. It has no timer, and a left click
// stops nothing.

#include "app/main_window.h"
#include "platform/session.h"
#include "platform/win_constants.h"

namespace pv::viewer {

// The viewer's parts of the shared main window.
app::Program picvanev_program();

class ViewerWindow : public app::MainWindow {
 public:
  // Registers the class, creates the window (start-up work, options file)
  // and shows it, a fresh program each time.
  explicit ViewerWindow(win::Session& session, int nCmdShow = win::SW_SHOWNORMAL);
};

}  // namespace pv::viewer
