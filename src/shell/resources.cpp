/*
 * Builds the Save dialog's template and registers the program's dialog templates in a resource
 * table. The Save template starts from the shared name field and file list, then adds a group of
 * format radio buttons and the Save and Cancel buttons. add_dialogs puts it beside the Open,
 * color, resize and batch templates.
 */
#include "shell/resources.h"

#include "app/file_dialogs.h"
#include "platform/win_constants.h"
#include "shell/batch_dialog.h"
#include "shell/color_dialog.h"
#include "shell/resize_dialog.h"

namespace pv::shell {

using namespace pv::win;
using namespace pv::app;


DialogTemplate save_dialog_template() {
  using namespace pv::app;
  constexpr DWORD kTab = WS_TABSTOP;
  // "Save" is the name run_save_dialog passes to DialogBox to find this template.
  DialogTemplate dialog{"Save", "Picvane", 10, 10, 149, 106, kDialogStyle, {}};
  add_name_and_list(dialog, "Save File &Name:", 6);
  // These controls are appended after the name field and list, so those two come first in the
  // control order.
  dialog.controls.insert(
      dialog.controls.end(),
      {
          {kIdFormatGroup, ControlKind::Button, "&File Format", 79, 45, 66, 53, BS_GROUPBOX},
          format_button(PictureFormat::Gif, 119, 57, 22, 12, BS_RADIOBUTTON | WS_GROUP | kTab),
          format_button(PictureFormat::Targa, 83, 70, 34, 12, BS_RADIOBUTTON),
          format_button(PictureFormat::WindowsBmp, 119, 70, 25, 12, BS_RADIOBUTTON),
          format_button(PictureFormat::Jpeg, 83, 57, 29, 13, BS_RADIOBUTTON),
          {IDOK, ControlKind::Button, "Save", 103, 11, 40, 12, BS_DEFPUSHBUTTON | WS_GROUP | kTab},
          {IDCANCEL, ControlKind::Button, "Cancel", 103, 26, 40, 12, BS_PUSHBUTTON | kTab},
          format_button(PictureFormat::Os2Bmp, 83, 82, 59, 12, BS_RADIOBUTTON),
      });
  return dialog;
}

void add_dialogs(ResourceTable& resources) {
  resources.add_dialog(app::open_dialog_template());
  resources.add_dialog(save_dialog_template());
  resources.add_dialog(color_dialog_template());
  resources.add_dialog(resize_dialog_template());
  resources.add_dialog(batch_dialog_template());
}

}  // namespace pv::shell
