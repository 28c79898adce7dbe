/*
 * Describes the viewer to the shared main window: its name, options file, which formats it opens,
 * how it loads and orients pictures, its command rows and its one extra dialog. picvanev_program
 * collects all of these in an app::Program. ViewerWindow passes that description to
 * app::MainWindow and then shows the window.
 */
#include "viewer/viewer_window.h"

#include <vector>

#include "app/file_dialogs.h"
#include "app/menu.h"
#include "app/options_file.h"
#include "core/options.h"
#include "edit/orientation.h"
#include "io/picture_open.h"
#include "platform/win_constants.h"

namespace pv::viewer {

using namespace pv::win;
using namespace pv::app;

namespace {

// The viewer accepts only JPEG and GIF. The same test filters the Open dialog's format buttons and
// is given to the main window as opens.
bool opens(PictureFormat format) {
  return format == PictureFormat::Jpeg || format == PictureFormat::Gif;
}

void place(DialogTemplate& dialog, int id, int x, int y, int width, int height) {
  for (ControlTemplate& control : dialog.controls) {
    if (control.id != id) continue;
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
  }
}

// Rows follow the File menu's order, including its two separators, then the three Options items
// and About.
constexpr CommandRow kCommands[] = {
    kOpenRow,           separator(kFileMenu), kJpegOptionsRow, kMemoryOptionsRow,
    kSaveAllOptionsRow, separator(kFileMenu), kExitRow,        kEightBitBitmapRow,
    kAutoResizeRow,     kShowScrollbarsRow,   kAboutRow,
};

// The shared Open dialog without the buttons of the formats the viewer does
// not open, the format group shrunk around JPEG and GIF.
DialogTemplate viewer_open_dialog_template() {
  DialogTemplate dialog = open_dialog_template();
  // Controls that are not format buttons give no format and stay. Only buttons of formats the
  // viewer does not open are removed.
  std::erase_if(dialog.controls, [](const ControlTemplate& control) {
    const auto format = format_of_button(control.id);
    return format && !opens(*format);
  });
  place(dialog, kIdFormatGroup, 79, 79, 66, 27);
  place(dialog, kIdJpeg, 83, 90, 29, 12);
  place(dialog, kIdGif, 119, 90, 22, 12);
  return dialog;
}

// The Open dialog is the only dialog the viewer registers here.
void add_dialogs(ResourceTable& resources) {
  resources.add_dialog(viewer_open_dialog_template());
}

}  // namespace

app::Program picvanev_program() {
  return app::Program{
      .name = "picvanev",
      .title = "Picvane Viewer",
      .options_file = "picvanev.sav",
      .option_fields = app::picvanev_option_fields(),
      .opens = opens,
      .load = open_picture,
      .orient = auto_orient,
      .commands = kCommands,
      .about_title = "Picvane Viewer v1.1",
      .about_line = "Picture viewer",
      .jpeg_save_group = app::SaveGroup::Greyed,
      .add_dialogs = add_dialogs,
  };
}

ViewerWindow::ViewerWindow(Session& session, int nCmdShow)
    : app::MainWindow(session, picvanev_program()) {
  show(nCmdShow);
}

}  // namespace pv::viewer
