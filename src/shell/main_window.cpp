/*
 * Describes picvane to the shared main window and wires up its commands in the constructor: open,
 * save, batch conversion, the slide show and the looping toggle. It also wires the timer, left
 * click, destroy and menu-state handlers. All handlers are plugged before show is called.
 * save_command writes the picture to the output the save dialog chose and puts FileName back
 * afterwards.
 */
#include "shell/main_window.h"

#include "app/menu.h"
#include "app/options_file.h"
#include "batch/name_list.h"
#include "batch/slide_show.h"
#include "core/options.h"
#include "edit/orientation.h"
#include "io/output_file.h"
#include "io/picture_io.h"
#include "picture/picture.h"
#include "platform/win_api.h"
#include "shell/edit_commands.h"
#include "shell/resources.h"
#include "shell/save_dialog.h"

namespace pv::shell {

using namespace pv::win;
using namespace pv::app;

app::Program picvane_program() {
  return app::Program{
      .name = "picvane",
      .title = "Picvane",
      .options_file = "picvane.sav",
      .option_fields = picvane_option_fields(),
      .opens = can_open,
      .load = load_picture,
      .orient = auto_orient,
      .menu = picvane_menu(),
      .about_title = "Picvane v1.1",
      .about_line = "Picture viewer and converter",
      .jpeg_save_group = SaveGroup::Editable,
      .add_dialogs = add_dialogs,
  };
}

MainWindow::MainWindow(Session& session, int nCmdShow)
    : app::MainWindow(session, picvane_program()) {
  reset_batch();
  plug_edit_commands(*this);
  plug_command(kOpen, [this] {
    open_command();
    // The show goes on from its next name.
    if (batch().SlideShow != 0) SetTimer(hwnd(), kSlideShowTimer, kNextSlideDelay);
  });
  plug_command(kSave, [this] { save_command(); });
  plug_command(kBatchConversion, [this] { batch_conversion_command(); });
  plug_command(kSlideshow, [this] { slide_show_command(); });
  // Toggles the looping flag between 0 and 1, whatever nonzero value it held.
  plug_command(kCycleSlideshow,
               [] { options().sshow_looping = options().sshow_looping != 0 ? 0 : 1; });
  on_timer([this] { slide_show_tick(); });
  on_left_click(stop_on_left_click);
  on_destroy([] {
    // Closing the window in the middle of a show ends it.
    if (batch().SlideShow != 0) sshow_end();
  });
  add_menu_states([this](HMENU menu) {
    for (UINT id :
         {kSave, kHsvAdjustment, kColorBalance, kRotate, kFlipHorizontal, kFlipVertical, kResize}) {
      // These items stay greyed until a picture has been loaded at least once.
      EnableMenuItem(menu, id, menu_state(state().picture_ever_loaded, MF_ENABLED, MF_GRAYED));
    }
    CheckMenuItem(menu, kCycleSlideshow,
                  menu_state(options().sshow_looping != 0, MF_CHECKED, MF_UNCHECKED));
  });
  show(nCmdShow);
}

void MainWindow::save_command() {
  // The dialog writes its choice into FileName, so the loaded picture's name is saved here. It is
  // put back below whether or not the save happened.
  state().OldFileName = dialogs().FileName;
  const std::optional<SaveChoice> chosen =
      run_save_dialog(state().instance, hwnd(), dialogs(), options().SaveFileFormat);
  if (chosen) {
    bool written = false;
    guarded_run(dialogs().FileName,
                [&] { written = save_picture(chosen->format, *chosen->output); });
    // A failed save leaves the old file as it was; the output removes the rest.
    if (written && put_in_place(hwnd(), *chosen->output, dialogs().FileName)) picture_saved();
  }
  dialogs().FileName = state().OldFileName;
  // After a fatal error the caption is left alone.
  if (!fatal_error_shown()) UpdateCaptionBar(hwnd(), dialogs().FileName, current_picture());
}

}  // namespace pv::shell
