#pragma once
// picvane's main window: the shared main window with saving, editing, Targa,
// batch conversion and the slide show plugged in.

#include <cstdint>

#include "app/main_window.h"
#include "platform/session.h"
#include "platform/win_constants.h"

namespace pv::shell {

class MainWindow : public app::MainWindow {
 public:
  // Registers the class, creates the window (start-up work, options file)
  // and shows it, a fresh program each time.
  explicit MainWindow(win::Session& session, int nCmdShow = win::SW_SHOWNORMAL);

  // Which colour dialog was chosen last: 1 HSV adjustment, 0 colour balance.
  int16_t& hsv_selected() { return hsv_selected_; }

 private:
  // Batch conversion and the slide show (batch_commands.cpp).
  void batch_conversion_command();
  void slide_show_command();
  void slide_show_tick();

  void save_command();

  int16_t hsv_selected_ = 0;
};

// picvane's parts of the shared main window.
app::Program picvane_program();

}  // namespace pv::shell
