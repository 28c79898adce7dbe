/*
 * Sets out picvane's menu as a table of CommandRow entries, each giving a menu, caption, id,
 * starting flags and handler, with optional greying and check predicates. picvane_program hands
 * this table to the shared window. The PicvaneWindow constructor only resets the batch state and
 * hooks up the timer, left click and destroy. save_command works like the one in main_window.cpp:
 * it keeps FileName in OldFileName around the save dialog and writes the picture out only when a
 * choice comes back.
 */
#include "shell/picvane_window.h"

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

namespace {

PicvaneWindow& picvane(app::MainWindow& window) {
  // Valid because main.cpp creates each window as a PicvaneWindow.
  return static_cast<PicvaneWindow&>(window);
}

bool no_picture_yet(const app::MainWindow& window) {
  // True until a picture has been loaded at least once. It is paired with MF_GRAYED in every
  // picture-dependent row.
  return !window.state().picture_ever_loaded;
}

bool slide_show_cycles(const app::MainWindow&) {
  // The check predicate of the Cycle Slideshow row, so the check mark follows the flag.
  return options().sshow_looping != 0;
}

void open_during_show(app::MainWindow& window) {
  window.open_command();
  // The show goes on from its next name.
  if (batch().SlideShow != 0) SetTimer(window.hwnd(), kSlideShowTimer, kNextSlideDelay);
}

constexpr CommandRow kCommands[] = {
    with_run(kOpenRow, open_during_show),
    on_picture({kFileMenu, "&Save", kSave, MF_GRAYED,
                [](app::MainWindow& w) { picvane(w).save_command(); }, no_picture_yet}),
    {kFileMenu, "&Batch Conversion", kBatchConversion, 0,
     [](app::MainWindow& w) { picvane(w).batch_conversion_command(); }},
    {kFileMenu, "S&lideshow", kSlideshow, 0,
     [](app::MainWindow& w) { picvane(w).slide_show_command(); }},
    separator(kFileMenu),
    kJpegOptionsRow,
    kMemoryOptionsRow,
    kSaveAllOptionsRow,
    separator(kFileMenu),
    kExitRow,
    on_picture({kEditMenu, "&HSV Adjustment", kHsvAdjustment, MF_GRAYED, hsv_adjustment_command,
                no_picture_yet}),
    on_picture({kEditMenu, "&Color Balance", kColorBalance, MF_GRAYED, color_balance_command,
                no_picture_yet}),
    separator(kEditMenu),
    on_picture({kEditMenu, " &Rotate", kRotate, MF_GRAYED, rotate_command, no_picture_yet}),
    on_picture({kEditMenu, "Flip &Horizontal", kFlipHorizontal, MF_GRAYED, flip_horizontal_command,
                no_picture_yet}),
    on_picture({kEditMenu, "Flip &Vertical", kFlipVertical, MF_GRAYED, flip_vertical_command,
                no_picture_yet}),
    on_picture({kEditMenu, "Re&size", kResize, MF_GRAYED, resize_command, no_picture_yet}),
    kEightBitBitmapRow,
    kAutoResizeRow,
    kShowScrollbarsRow,
    {kOptionsMenu, "&Cycle Slideshow", kCycleSlideshow, 0,
     [](app::MainWindow&) { options().sshow_looping = options().sshow_looping != 0 ? 0 : 1; },
     nullptr, slide_show_cycles},
    kAboutRow,
};

}  // namespace

app::Program picvane_program() {
  return app::Program{
      .name = "picvane",
      .title = "Picvane",
      .options_file = "picvane.sav",
      .option_fields = picvane_option_fields(),
      .opens = can_open,
      .load = load_picture,
      .orient = auto_orient,
      .commands = kCommands,
      .about_title = "Picvane v1.1",
      .about_line = "Picture viewer and converter",
      .jpeg_save_group = SaveGroup::Editable,
      .add_dialogs = add_dialogs,
  };
}

PicvaneWindow::PicvaneWindow(Session& session, int nCmdShow)
    : app::MainWindow(session, picvane_program()) {
  // The batch state is reset before any handler that reads it is hooked up. show comes last, once
  // all handlers are in place.
  reset_batch();
  on_timer([this] { slide_show_tick(); });
  on_left_click(stop_on_left_click);
  on_destroy([] {
    // A window closed in the middle of a show ends the show.
    if (batch().SlideShow != 0) sshow_end();
  });
  show(nCmdShow);
}

void PicvaneWindow::save_command() {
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
  // Puts back the loaded picture's name that the save dialog replaced, even after Cancel.
  dialogs().FileName = state().OldFileName;
  if (!fatal_error_shown()) UpdateCaptionBar(hwnd(), dialogs().FileName, current_picture());
}

}  // namespace pv::shell
