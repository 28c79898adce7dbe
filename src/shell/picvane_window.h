#pragma once
// picvane's main window: the shared main window with saving, editing, Targa,
// batch conversion and the slide show plugged in.

#include <cstdint>

#include "app/main_window.h"
#include "platform/session.h"
#include "platform/win_constants.h"
#include "shell/color_dialog.h"

namespace pv::shell {

class PicvaneWindow : public app::MainWindow {
 public:
  // Registers the class, creates the window (start-up work, options file)
  // and shows it, a fresh program each time.
  explicit PicvaneWindow(win::Session& session, int nCmdShow = win::SW_SHOWNORMAL);

  // Which colour dialog was chosen last: 1 HSV adjustment, 0 colour balance.
  int16_t& hsv_selected() { return hsv_selected_; }
  ColorDialogMemory& color_memory() { return color_memory_; }

  // picvane's own commands.
  void save_command();
  void batch_conversion_command();
  void slide_show_command();

 private:
  // The slide show's timer (batch_commands.cpp).
  void slide_show_tick();

  int16_t hsv_selected_ = 0;
  ColorDialogMemory color_memory_;
};

// picvane's parts of the shared main window.
app::Program picvane_program();

}  // namespace pv::shell
