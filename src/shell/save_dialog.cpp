#include "shell/save_dialog.h"

#include "platform/win_api.h"

namespace pv::shell {

using namespace pv::win;
using namespace pv::app;

namespace {

constexpr const char* kFileExistsCaption = "File Exists";

std::string replace_question(const std::string& file_name) {
  return "Replace " + file_name + "?";
}

std::string cannot_create_text(const std::string& file_name) {
  return "Cannot create " + file_name + "!";
}

// Asks before replacing a file; creates it. Returns the handle, 0 when the
// dialog is to end as cancelled, or -1 to keep it open.
HFILE create_chosen_file(HWND hDlg, const std::string& FileName) {
  const HFILE existing = _lopen(FileName.c_str(), OF_READ);
  if (existing != HFILE_ERROR) {
    _lclose(existing);
    const int answer = MessageBox(hDlg, replace_question(FileName).c_str(), kFileExistsCaption,
                                  MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO) return -1;
    if (answer != IDYES) return 0;
  }
  const HFILE created = _lcreat(FileName.c_str(), 0);
  if (created == HFILE_ERROR) {
    MessageBox(hDlg, cannot_create_text(FileName).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return -1;
  }
  return created;
}

BOOL save_dialog_procedure(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam,
                           FileDialogState& state, char& FileFormat) {
  switch (message) {
    case WM_INITDIALOG:
      SetFmtButtons(hDlg, state, FileFormat, true);
      UpdateListBox(hDlg, state);
      AddExt(state.FileName, state.DefExt, true);
      set_name_field(hDlg, state.FileName);
      SetFocus(GetDlgItem(hDlg, kIdName));
      return 0;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  const int id = static_cast<int>(wParam);
  if (take_format_button(hDlg, state, id, FileFormat, true)) {
    AddExt(state.FileName, state.DefExt, true);
    SetDlgItemText(hDlg, kIdName, state.FileName.c_str());
    return 1;
  }
  if (id == IDCANCEL) {
    EndDialog(hDlg, 0);
    return 1;
  }
  const bool chosen =
      id == kIdList ? take_list_notification(hDlg, state, high_word(lParam)) : id == IDOK;
  if (!chosen || take_typed_name(hDlg, state) != TypedName::Named) return 1;
  const HFILE file = create_chosen_file(hDlg, state.FileName);
  if (file >= 0) EndDialog(hDlg, file);
  return 1;
}

}  // namespace

int run_save_dialog(HINSTANCE instance, HWND owner, FileDialogState& state, char& FileFormat) {
  return DialogBox(instance, "Save", owner,
                   [&state, &FileFormat](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
                     return save_dialog_procedure(hDlg, message, wParam, lParam, state, FileFormat);
                   });
}

}  // namespace pv::shell
