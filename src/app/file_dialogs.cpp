/*
 * Implements the Open dialog and the helpers the file dialogs share, all working on one
 * FileDialogState kept between dialogs. kFormatButtons ties each format to its radio button. A
 * click on one sets the format letter, takes that format's pattern and extension, then relists the
 * directory. take_typed_name reads the name field and either relists a typed pattern, reports an
 * empty field or completes the name with the default extension. Only a completed name that opens
 * for reading ends the Open dialog with 1, and run_open_dialog turns the state into a LoadRequest.
 */
#include "app/file_dialogs.h"

#include <array>
#include <vector>

#include "core/file_name.h"
#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

namespace {

constexpr const char* kNoFileName = "No filename specified.";

}  // namespace

std::string cannot_open_text(const std::string& file_name) {
  return "Cannot open " + file_name + "!";
}

namespace {

struct FormatButton {
  PictureFormat format;
  int id;
};

constexpr std::array<FormatButton, 5> kFormatButtons = {{
    {PictureFormat::Jpeg, kIdJpeg},
    {PictureFormat::Targa, kIdTarga},
    {PictureFormat::Gif, kIdGif},
    {PictureFormat::WindowsBmp, kIdBmp},
    {PictureFormat::Os2Bmp, kIdOs2Bmp},
}};

bool has_wildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// Lists through a buffer the call may rewrite; returns what it left there.
std::string dir_list(HWND hDlg, const std::string& path_spec) {
  // DlgDirList may write a changed path back into its argument, so the pattern is copied into a
  // writable buffer that is zero-terminated with a spare byte. The text left there is returned.
  std::vector<char> buffer(path_spec.begin(), path_spec.end());
  buffer.resize(path_spec.size() + 2, '\0');
  DlgDirList(hDlg, buffer.data(), kIdList, kIdDirectory, DDL_DRIVES | DDL_DIRECTORY);
  return buffer.data();
}

int longest_entry(HWND hDlg) {
  const LRESULT index = SendDlgItemMessage(hDlg, kIdList, LB_GETCURSEL, 0, 0);
  // Without a selection the result is 0, and the caller's buffer still has room for the
  // terminator.
  if (index == LB_ERR) return 0;
  return static_cast<int>(
      SendDlgItemMessage(hDlg, kIdList, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
}

void set_check(HWND hDlg, int id, bool on) {
  SendMessage(GetDlgItem(hDlg, id), BM_SETCHECK, on ? 1 : 0, 0);
}

BOOL open_dialog_procedure(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam,
                           FileDialogState& state, char& FileFormat) {
  switch (message) {
    case WM_INITDIALOG:
      SetFmtButtons(hDlg, state, FileFormat, false);
      UpdateListBox(hDlg, state);
      set_name_field(hDlg, state.DefSpec);
      SetFocus(GetDlgItem(hDlg, kIdName));
      // Cleared at each opening, so only the way this dialog is left can set it.
      state.Preview = 0;
      return 0;
    case WM_COMMAND:
      break;
    default:
      return 0;
  }
  const int id = static_cast<int>(wParam);
  // Format buttons are handled first and never end the dialog.
  if (take_format_button(hDlg, state, id, FileFormat, false)) return 1;
  if (id == IDCANCEL) {
    EndDialog(hDlg, 0);
    return 1;
  }
  // Only OK, Preview or a double click in the list goes on to take the name. Any other command
  // counts as handled and is ignored.
  const bool chosen = id == kIdList ? take_list_notification(hDlg, state, high_word(lParam))
                                    : id == IDOK || id == kIdPreview;
  if (!chosen) return 1;
  if (id == kIdPreview) state.Preview = 1;
  if (take_typed_name(hDlg, state) != TypedName::Named) return 1;
  const HFILE file = _lopen(state.FileName.c_str(), OF_READ);
  // An unreadable file is reported, and the dialog stays open with the name still in the field.
  if (file == HFILE_ERROR) {
    MessageBox(hDlg, cannot_open_text(state.FileName).c_str(), nullptr, MB_OK | MB_ICONINFORMATION);
    return 1;
  }
  _lclose(file);
  // The file was only opened to see that it can be read.
  EndDialog(hDlg, 1);
  return 1;
}

}  // namespace

void AddExt(std::string& Name, const std::string& Ext, bool Uncond) {
  // The name changes only when forced or when it has no extension. With Ext ".jpg", "photo"
  // becomes "photo.jpg", while "photo.gif" stays as it is.
  if (Uncond || extension_dot(Name) == std::string::npos) Name = with_extension(Name, Ext);
}

void ChangeDefExt(std::string& Ext, const std::string& Name) {
  const size_t dot = extension_dot(Name);
  if (dot == std::string::npos) return;
  const std::string extension = Name.substr(dot);
  // "*.gif" makes ".gif" the default, while "*.*" leaves the default alone because ".*" holds a
  // wildcard.
  if (!has_wildcard(extension)) Ext = extension;
}

void SeparateFile(std::string& lpDestPath, std::string& lpDestFileName,
                  const std::string& lpSrcFileName) {
  const size_t slash = lpSrcFileName.rfind('/');
  if (slash == std::string::npos) {
    lpDestPath.clear();
    lpDestFileName = lpSrcFileName;
    return;
  }
  // The directory part keeps its '/', so "pics/a.jpg" splits into "pics/" and "a.jpg", and the
  // first part can be prefixed straight to a pattern.
  lpDestPath = lpSrcFileName.substr(0, slash + 1);
  lpDestFileName = lpSrcFileName.substr(slash + 1);
}

void UpdateListBox(HWND hDlg, FileDialogState& state) {
  state.str = dir_list(hDlg, state.DefPath + state.DefSpec);
  // Without an absolute path, list again whatever directory is now current.
  if (state.DefPath.empty() || state.DefPath.front() != '/') {
    state.str = dir_list(hDlg, state.DefSpec);
  }
  // A DefPath holding ".." is cleared once it has been listed, so it is not joined to later
  // patterns.
  if (state.DefPath.find("..") != std::string::npos) state.DefPath.clear();
  SetDlgItemText(hDlg, kIdName, state.DefSpec.c_str());
}

void SetFmtButtons(HWND hDlg, FileDialogState& state, char FileFormat, bool SaveDlg) {
  const auto format = format_of_letter(FileFormat);
  if (!format) return;
  // The Open dialog holds buttons only for the formats it opens.
  const bool open_buttons_only = !SaveDlg && can_open(*format);
  if (open_buttons_only) {
    // Preview is enabled only for JPEG.
    EnableWindow(GetDlgItem(hDlg, kIdPreview), *format == PictureFormat::Jpeg ? 1 : 0);
  }
  for (const FormatButton& button : kFormatButtons) {
    if (open_buttons_only && !can_open(button.format)) continue;
    set_check(hDlg, button.id, button.format == *format);
  }
  // The pattern and extension always follow the format, replacing any pattern typed earlier.
  state.DefSpec = dialog_pattern(*format);
  state.DefExt = default_extension(*format);
}

bool take_format_button(HWND hDlg, FileDialogState& state, int id, char& FileFormat, bool SaveDlg) {
  const auto format = format_of_button(id);
  if (!format) return false;
  FileFormat = letter_of(*format);
  SetFmtButtons(hDlg, state, FileFormat, SaveDlg);
  UpdateListBox(hDlg, state);
  return true;
}

bool take_list_notification(HWND hDlg, FileDialogState& state, WORD notification) {
  if (notification == LBN_SELCHANGE) take_list_selection(hDlg, state);
  // A selection change only fills the name field; a double click is what chooses an entry.
  return notification == LBN_DBLCLK;
}

std::optional<PictureFormat> format_of_button(int id) {
  for (const FormatButton& button : kFormatButtons) {
    if (button.id == id) return button.format;
  }
  return std::nullopt;
}

ControlTemplate format_button(PictureFormat format, int x, int y, int width, int height,
                              DWORD style) {
  // A format missing from kFormatButtons gets id 0.
  int id = 0;
  for (const FormatButton& button : kFormatButtons) {
    if (button.format == format) id = button.id;
  }
  return {id, ControlKind::Button, format_info(format).button.data(), x, y, width, height, style};
}

std::string dialog_text(HWND hDlg, int id) {
  const HWND item = GetDlgItem(hDlg, id);
  // The buffer is sized from the item's current length plus the terminator, so the text is never
  // cut.
  std::vector<char> text(static_cast<size_t>(GetWindowTextLength(item)) + 1, '\0');
  GetWindowText(item, text.data(), static_cast<int>(text.size()));
  return text.data();
}

void set_name_field(HWND hDlg, const std::string& text) {
  SetDlgItemText(hDlg, kIdName, text.c_str());
  SendDlgItemMessage(hDlg, kIdName, EM_SETSEL, 0, make_long(0, 0x7FFF));
}

void take_list_selection(HWND hDlg, FileDialogState& state) {
  // Without a selection longest_entry gives 0, which leaves a 2-byte buffer.
  std::vector<char> entry(static_cast<size_t>(longest_entry(hDlg)) + 2, '\0');
  const BOOL directory = DlgDirSelect(hDlg, entry.data(), static_cast<int>(entry.size()), kIdList);
  state.str = entry.data();
  // A directory gets the current pattern appended. The field then holds a pattern, which
  // take_typed_name relists because of its wildcard.
  if (directory != 0) state.str += state.DefSpec;
  set_name_field(hDlg, state.str);
}

void relist_pattern(HWND hDlg, FileDialogState& state) {
  SeparateFile(state.str, state.DefSpec, state.OpenName);
  // DefSpec is limited to 12 characters.
  if (state.DefSpec.size() > kDefSpecLimit) state.DefSpec.resize(kDefSpecLimit);
  // A pattern without a directory part leaves DefPath as it was.
  if (!state.str.empty()) state.DefPath = state.str;
  ChangeDefExt(state.DefExt, state.DefSpec);
  UpdateListBox(hDlg, state);
}

TypedName take_typed_name(HWND hDlg, FileDialogState& state) {
  state.OpenName = dialog_text(hDlg, kIdName);
  // A wildcard anywhere in the text, directory part included, makes it a pattern rather than a
  // file name.
  if (has_wildcard(state.OpenName)) {
    relist_pattern(hDlg, state);
    return TypedName::Relisted;
  }
  if (state.OpenName.empty()) {
    MessageBox(hDlg, kNoFileName, nullptr, MB_OK | MB_ICONSTOP);
    return TypedName::Empty;
  }
  // The default extension is added only when the typed name has none.
  AddExt(state.OpenName, state.DefExt, false);
  state.FileName = state.OpenName;
  return TypedName::Named;
}

void add_name_and_list(DialogTemplate& dialog, const char* name_label, int top) {
  dialog.controls.insert(
      dialog.controls.end(),
      {
          {kIdNameLabel, ControlKind::Static, name_label, 4, top, 60, 10, SS_LEFT},
          {kIdName, ControlKind::Edit, "", 4, top + 10, 69, 12,
           WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
          {kIdFilesIn, ControlKind::Static, "Files &in", 4, top + 24, 25, 10, SS_LEFT},
          {kIdDirectory, ControlKind::Static, "", 30, top + 24, 68, 10, SS_LEFT},
          {kIdList, ControlKind::ListBox, "", 4, top + 36, 70, 56,
           WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | WS_TABSTOP},
      });
}

DialogTemplate open_dialog_template() {
  constexpr DWORD kTab = WS_TABSTOP;
  DialogTemplate dialog{"Open", "Picvane", 10, 10, 149, 112, kDialogStyle, {}};
  dialog.controls = {
      {kIdTitle, ControlKind::Static, "Select a File to Open", 0, 5, 149, 10, SS_CENTER}};
  add_name_and_list(dialog, "Open File &Name:", 14);
  dialog.controls.insert(
      dialog.controls.end(),
      {
          {kIdFormatGroup, ControlKind::Button, "&File Format", 79, 64, 66, 42, BS_GROUPBOX},
          format_button(PictureFormat::Gif, 119, 76, 22, 12, BS_RADIOBUTTON | WS_GROUP | kTab),
          format_button(PictureFormat::Targa, 83, 89, 34, 12, BS_RADIOBUTTON),
          format_button(PictureFormat::Jpeg, 83, 76, 29, 13, BS_RADIOBUTTON),
          {kIdPreview, ControlKind::Button, "Preview", 103, 19, 40, 12,
           BS_PUSHBUTTON | WS_GROUP | kTab},
          {IDOK, ControlKind::Button, "Display", 103, 34, 40, 12, BS_DEFPUSHBUTTON | kTab},
          {IDCANCEL, ControlKind::Button, "Cancel", 103, 49, 40, 12, BS_PUSHBUTTON | kTab},
      });
  return dialog;
}

std::optional<LoadRequest> run_open_dialog(HINSTANCE instance, HWND owner, FileDialogState& state,
                                           char& FileFormat) {
  const int chosen =
      DialogBox(instance, "Open", owner,
                [&state, &FileFormat](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
                  return open_dialog_procedure(hDlg, message, wParam, lParam, state, FileFormat);
                });
  const auto format = format_of_letter(FileFormat);
  // A format letter outside the table also gives nothing, even after a file was chosen.
  if (chosen == 0 || !format) return std::nullopt;
  // The path is FileName as take_typed_name left it, with the default extension already added.
  return LoadRequest{state.FileName, *format, state.Preview != 0};
}

}  // namespace pv::app
