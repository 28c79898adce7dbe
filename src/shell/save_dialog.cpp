/*
 * Runs the Save dialog and hands back an output file opened for the chosen name, together with the
 * chosen format. The dialog procedure keeps the format buttons, file list and name field in step
 * through the shared FileDialogState. Once a name is chosen, create_chosen_file asks before
 * replacing an existing file and then opens the output. Only a successful open fills the
 * unique_ptr the caller owns, so run_save_dialog treats an empty pointer as a cancel. After
 * writing the picture, the caller calls put_in_place.
 */
#include "shell/save_dialog.h"

#include "io/output_file.h"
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

enum class Chosen { KeepDialog, Cancel, Created };

// Asks before replacing a file; opens the file to write, which replaces it
// only once complete.
Chosen create_chosen_file(HWND hDlg, const std::string& FileName,
                          std::unique_ptr<OutputFile>& output) {
  // This only probes for an existing file: opening for reading succeeds when the name exists, and
  // the handle is closed at once.
  const HFILE existing = _lopen(FileName.c_str(), OF_READ);
  if (existing != HFILE_ERROR) {
    _lclose(existing);
    const int answer = MessageBox(hDlg, replace_question(FileName).c_str(), kFileExistsCaption,
                                  MB_YESNOCANCEL | MB_ICONQUESTION);
    // No keeps the dialog open for another name. Cancel, or any answer other than Yes, ends the
    // dialog without saving.
    if (answer == IDNO) return Chosen::KeepDialog;
    if (answer != IDYES) return Chosen::Cancel;
  }
  // A pipe or device would block the window; only files are saved.
  auto file = std::make_unique<OutputFile>(FileName, SpecialTarget::Refuse);
  if (file->open() < 0) {
    MessageBox(hDlg, cannot_create_text(FileName).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return Chosen::KeepDialog;
  }
  // The file is moved out only after a successful open, so output stays empty on every other path.
  output = std::move(file);
  return Chosen::Created;
}

BOOL save_dialog_procedure(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam,
                           FileDialogState& state, char& FileFormat,
                           std::unique_ptr<OutputFile>& output) {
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
  // Clicking a format button rewrites the extension in the name field and keeps the dialog open.
  if (take_format_button(hDlg, state, id, FileFormat, true)) {
    AddExt(state.FileName, state.DefExt, true);
    SetDlgItemText(hDlg, kIdName, state.FileName.c_str());
    return 1;
  }
  if (id == IDCANCEL) {
    EndDialog(hDlg, 0);
    return 1;
  }
  // A list notification counts as a choice only when take_list_notification, given the high word
  // of lParam, says so. OK chooses the typed name. Every WM_COMMAND returns 1.
  const bool chosen =
      id == kIdList ? take_list_notification(hDlg, state, high_word(lParam)) : id == IDOK;
  if (!chosen || take_typed_name(hDlg, state) != TypedName::Named) return 1;
  switch (create_chosen_file(hDlg, state.FileName, output)) {
    case Chosen::KeepDialog:
      break;
    case Chosen::Cancel:
      EndDialog(hDlg, 0);
      break;
    case Chosen::Created:
      EndDialog(hDlg, 1);
      break;
  }
  return 1;
}

}  // namespace

std::optional<SaveChoice> run_save_dialog(HINSTANCE instance, HWND owner, FileDialogState& state,
                                          char& SaveFileFormat) {
  std::unique_ptr<OutputFile> output;
  DialogBox(
      instance, "Save", owner,
      [&state, &SaveFileFormat, &output](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
        return save_dialog_procedure(hDlg, message, wParam, lParam, state, SaveFileFormat, output);
      });
  const auto format = format_of_letter(SaveFileFormat);
  // An unknown format letter also gives nothing, and any output that was opened is dropped with
  // it.
  if (!output || !format) return std::nullopt;
  return SaveChoice{*format, std::move(output)};
}

bool put_in_place(HWND owner, OutputFile& output, const std::string& FileName) {
  // On failure the user sees the same "Cannot create" message the dialog shows.
  if (output.commit()) return true;
  MessageBox(owner, cannot_create_text(FileName).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

}  // namespace pv::shell
