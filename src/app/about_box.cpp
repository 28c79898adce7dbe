/*
 * Builds the About dialog from two lines given by the caller and runs it modally. Its procedure
 * closes the dialog with 1 on the close button, OK or Cancel, and leaves every other message
 * unhandled.
 */
#include "app/about_box.h"

#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

DialogTemplate about_dialog_template(const char* title_line, const char* second_line) {
  DialogTemplate dialog{"About", "Picvane", 30, 30, 140, 64, kDialogStyle, {}};
  dialog.controls = {
      {kIdAboutTitle, ControlKind::Static, title_line, 0, 8, 140, 10, SS_CENTER},
      {kIdAboutLine, ControlKind::Static, second_line, 0, 22, 140, 10, SS_CENTER},
      {kIdAboutClose, ControlKind::Button, "OK", 50, 42, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  return dialog;
}

void run_about_box(HINSTANCE instance, HWND owner) {
  DialogBox(instance, "About", owner, [](HWND hDlg, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) return 1;
    if (message != WM_COMMAND) return 0;
    // The box's own button, OK and Cancel close it alike. A command from any other control returns
    // 0.
    if (wParam == kIdAboutClose || wParam == IDOK || wParam == IDCANCEL) {
      EndDialog(hDlg, 1);
      return 1;
    }
    return 0;
  });
}

}  // namespace pv::app
