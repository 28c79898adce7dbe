/*
 * Shows the picture's current width and height, lets the user type a new size, and resizes the
 * current picture on OK. run_resize_dialog binds the current picture into a lambda that forwards
 * each message to RESIZEDLGPROC. The template from resize_dialog_template is registered under the
 * name "Resize", which is the name DialogBox looks up. Both new-size fields start at the current
 * size, and the dialog stays open until both typed values parse.
 */
#include "shell/resize_dialog.h"

#include <optional>
#include <string>

#include "edit/resize.h"
#include "picture/picture.h"
#include "platform/win_api.h"

namespace pv::shell {

using namespace pv::win;

namespace {

// Reads at most kSizeFieldLength characters, because the buffer keeps one byte for the terminator
// and longer text is cut to fit. Parsing and the range check are left to read_size_field, and an
// empty result means the text was not a usable size.
std::optional<uint16_t> read_size(HWND hDlg, int id) {
  char text[kSizeFieldLength + 1];
  GetDlgItemText(hDlg, id, text, sizeof text);
  return read_size_field(text);
}

// Takes the picture by reference so that OK resizes it in place. Messages other than WM_INITDIALOG
// and WM_COMMAND return 0, and so do commands other than OK and Cancel.
BOOL RESIZEDLGPROC(HWND hDlg, UINT message, WPARAM wParam, Picture& picture) {
  if (message == WM_INITDIALOG) {
    const std::string width = std::to_string(picture.image_width);
    const std::string height = std::to_string(picture.bmHeight);
    SetDlgItemText(hDlg, kIdCurrentWidth, width.c_str());
    SetDlgItemText(hDlg, kIdNewWidth, width.c_str());
    SetDlgItemText(hDlg, kIdCurrentHeight, height.c_str());
    SetDlgItemText(hDlg, kIdNewHeight, height.c_str());
    SetFocus(GetDlgItem(hDlg, kIdNewWidth));
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  switch (wParam) {
    case IDOK: {
      const std::optional<uint16_t> new_width = read_size(hDlg, kIdNewWidth);
      const std::optional<uint16_t> new_height = read_size(hDlg, kIdNewHeight);
      // If either field cannot be read, the dialog stays open so the user can correct it, and
      // nothing is resized.
      if (!new_width || !new_height) {
        MessageBox(hDlg, kInvalidWidthOrHeight, "Picvane", MB_OK | MB_ICONEXCLAMATION);
        return 1;
      }
      // The dialog's result follows Resize: 1 when Resize returned true, 0 otherwise. This is the
      // value run_resize_dialog returns.
      EndDialog(hDlg, Resize(picture, *new_width, *new_height) ? 1 : 0);
      return 1;
    }
    case IDCANCEL:
      EndDialog(hDlg, 0);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

DialogTemplate resize_dialog_template() {
  constexpr DWORD kEdit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
  DialogTemplate dialog{"Resize", "Resize", 20, 20, 160, 74, kDialogStyle, {}};
  dialog.controls = {
      {kIdCurrentWidthLabel, ControlKind::Static, "Current Width:", 6, 8, 62, 8, SS_LEFT},
      {kIdCurrentWidth, ControlKind::Static, "", 70, 8, 30, 8, SS_LEFT},
      {kIdCurrentHeightLabel, ControlKind::Static, "Current Height:", 6, 20, 62, 8, SS_LEFT},
      {kIdCurrentHeight, ControlKind::Static, "", 70, 20, 30, 8, SS_LEFT},
      {kIdNewWidthLabel, ControlKind::Static, "New Width:", 6, 38, 62, 8, SS_LEFT},
      {kIdNewWidth, ControlKind::Edit, "", 70, 36, 30, 12, kEdit | WS_GROUP},
      {kIdNewHeightLabel, ControlKind::Static, "New Height:", 6, 54, 62, 8, SS_LEFT},
      {kIdNewHeight, ControlKind::Edit, "", 70, 52, 30, 12, kEdit},
      {IDOK, ControlKind::Button, "OK", 112, 8, 40, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
      {IDCANCEL, ControlKind::Button, "Cancel", 112, 26, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return dialog;
}

int run_resize_dialog(HINSTANCE instance, HWND owner) {
  Picture& picture = current_picture();
  return DialogBox(instance, "Resize", owner,
                   [&picture](HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
                     return RESIZEDLGPROC(hDlg, message, wParam, picture);
                   });
}

}  // namespace pv::shell
