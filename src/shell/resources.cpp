#include "shell/resources.h"

#include "app/file_dialogs.h"
#include "app/option_dialogs.h"
#include "app/program_icon.h"
#include "app/window_commands.h"
#include "platform/win_constants.h"
#include "shell/batch_dialog.h"
#include "shell/color_dialog.h"
#include "shell/resize_dialog.h"

namespace pv::shell {

using namespace pv::win;

namespace {

MenuItemTemplate item(const char* text, UINT id, UINT flags = 0) {
  return MenuItemTemplate{text, id, flags, {}};
}

MenuItemTemplate separator() {
  return MenuItemTemplate{"", 0, MF_SEPARATOR, {}};
}

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

}  // namespace

MenuTemplate picvane_menu() {
  MenuTemplate menu{"picvane", {}};
  menu.items = {
      {"&File",
       0,
       0,
       {item("&Open...", kOpen), item("&Save", kSave, MF_GRAYED),
        item("&Batch Conversion", kBatchConversion), item("S&lideshow", kSlideshow), separator(),
        item("&JPEG Options", kJpegOptions), item("&Memory Options", kMemoryOptions),
        item("Save &All Options", kSaveAllOptions), separator(), item("E&xit", kExit)}},
      {"&Edit",
       0,
       0,
       {item("&HSV Adjustment", kHsvAdjustment, MF_GRAYED),
        item("&Color Balance", kColorBalance, MF_GRAYED), separator(),
        item(" &Rotate", kRotate, MF_GRAYED), item("Flip &Horizontal", kFlipHorizontal, MF_GRAYED),
        item("Flip &Vertical", kFlipVertical, MF_GRAYED), item("Re&size", kResize, MF_GRAYED)}},
      {"&Options",
       0,
       0,
       {item("&8-bit Bitmap", kEightBitBitmap, MF_GRAYED),
        item("&Auto-resize", kAutoResize, MF_CHECKED),
        item("&Show Scrollbars", kShowScrollbars, MF_GRAYED),
        item("&Cycle Slideshow", kCycleSlideshow)}},
      // The backspace puts Help at the right end of the menu bar.
      {"\b&Help", 0, 0, {item("&About", kAbout)}},
  };
  return menu;
}

DialogTemplate save_dialog_template() {
  using namespace pv::app;
  constexpr DWORD kTab = WS_TABSTOP;
  DialogTemplate dialog{"Save", "Picvane", 10, 10, 149, 106, kDialogStyle, {}};
  dialog.controls = {
      {kIdNameLabel, ControlKind::Static, "Save File &Name:", 4, 6, 60, 10, SS_LEFT},
      {kIdName, ControlKind::Edit, "", 4, 16, 69, 12, WS_BORDER | ES_AUTOHSCROLL | kTab},
      {kIdFilesIn, ControlKind::Static, "Files &in", 4, 30, 25, 10, SS_LEFT},
      {kIdDirectory, ControlKind::Static, "", 30, 30, 68, 10, SS_LEFT},
      {kIdList, ControlKind::ListBox, "", 4, 42, 70, 56,
       WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | kTab},
      {kIdFormatGroup, ControlKind::Button, "&File Format", 79, 45, 66, 53, BS_GROUPBOX},
      {kIdGif, ControlKind::Button, "GIF", 119, 57, 22, 12, BS_RADIOBUTTON | WS_GROUP | kTab},
      {kIdTarga, ControlKind::Button, "TARGA", 83, 70, 34, 12, BS_RADIOBUTTON},
      {kIdBmp, ControlKind::Button, "BMP", 119, 70, 25, 12, BS_RADIOBUTTON},
      {kIdJpeg, ControlKind::Button, "JPEG", 83, 57, 29, 13, BS_RADIOBUTTON},
      {IDOK, ControlKind::Button, "Save", 103, 11, 40, 12, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
      {IDCANCEL, ControlKind::Button, "Cancel", 103, 26, 40, 12, BS_PUSHBUTTON | kTab},
      {kIdOs2Bmp, ControlKind::Button, "OS/2 BMP", 83, 82, 59, 12, BS_RADIOBUTTON},
  };
  return dialog;
}

void add_resources(ResourceTable& resources) {
  resources.add_icon(app::program_icon());
  resources.add_menu(picvane_menu());
  resources.add_dialog(app::open_dialog_template());
  resources.add_dialog(save_dialog_template());
  resources.add_dialog(app::about_dialog_template("Picvane v1.1", "Picture viewer and converter"));
  resources.add_dialog(app::jpeg_options_template());
  resources.add_dialog(app::memory_options_template());
  resources.add_dialog(color_dialog_template());
  resources.add_dialog(resize_dialog_template());
  resources.add_dialog(batch_dialog_template());
}

}  // namespace pv::shell
