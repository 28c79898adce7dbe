/*
 * Builds the viewer's menu and its reduced Open dialog as data. add_resources registers them with
 * the program icon and the shared About, JPEG options and memory options dialogs. The Open dialog
 * is the shared template with its TARGA button removed and the format group moved and shrunk
 * around JPEG and GIF.
 */
#include "viewer/resources.h"

#include <vector>

#include "app/file_dialogs.h"
#include "app/option_dialogs.h"
#include "app/program_icon.h"
#include "app/window_commands.h"
#include "platform/win_constants.h"

namespace pv::viewer {

using namespace pv::win;

namespace {

MenuItemTemplate item(const char* text, UINT id, UINT flags = 0) {
  return MenuItemTemplate{text, id, flags, {}};
}

MenuItemTemplate separator() {
  return MenuItemTemplate{"", 0, MF_SEPARATOR, {}};
}

// Sets the position and size of every control with this id. An id that is not in the dialog
// changes nothing.
void place(DialogTemplate& dialog, int id, int x, int y, int width, int height) {
  for (ControlTemplate& control : dialog.controls) {
    if (control.id != id) continue;
    control.x = x;
    control.y = y;
    control.width = width;
    control.height = height;
  }
}

}  // namespace

MenuTemplate picvanev_menu() {
  MenuTemplate menu{"picvane", {}};
  // Item numbers come from the Command enum. The grayed Options items are shown but cannot be
  // chosen, and Auto-resize starts checked.
  menu.items = {
      {"&File",
       0,
       0,
       {item("&Open...", kOpen), separator(), item("&JPEG Options", kJpegOptions),
        item("&Memory Options", kMemoryOptions), item("Save &All Options", kSaveAllOptions),
        separator(), item("E&xit", kExit)}},
      {"&Options",
       0,
       0,
       {item("&8-bit Bitmap", kEightBitBitmap, MF_GRAYED),
        item("&Auto-resize", kAutoResize, MF_CHECKED),
        item("&Show Scrollbars", kShowScrollbars, MF_GRAYED)}},
      // The backspace puts Help at the right end of the menu bar.
      {"\b&Help", 0, 0, {item("&About", kAbout)}},
  };
  return menu;
}

DialogTemplate viewer_open_dialog_template() {
  DialogTemplate dialog = app::open_dialog_template();
  std::erase_if(dialog.controls,
                [](const ControlTemplate& control) { return control.id == app::kIdTarga; });
  // The group box and both remaining buttons share one row at y 90. The box therefore spans from
  // 79 down to 79 + 27 = 106.
  place(dialog, app::kIdFormatGroup, 79, 79, 66, 27);
  place(dialog, app::kIdJpeg, 83, 90, 29, 12);
  place(dialog, app::kIdGif, 119, 90, 22, 12);
  return dialog;
}

void add_resources(ResourceTable& resources) {
  resources.add_icon(app::program_icon());
  resources.add_menu(picvanev_menu());
  resources.add_dialog(viewer_open_dialog_template());
  resources.add_dialog(app::about_dialog_template("Picvane Viewer v1.1", "Picture viewer"));
  resources.add_dialog(app::jpeg_options_template());
  resources.add_dialog(app::memory_options_template());
}

}  // namespace pv::viewer
