/*
 * Runs the Batch dialog, where selected files with an accepted extension are copied, with their
 * directory prefixed, from a sorted directory listing into an unsorted chosen-files list.
 * BATCHDLGPROC sends each command to a helper. The BatchDialog record is built in run_batch_dialog
 * and captured by the dialog procedure's lambda; it carries the shared FileDialogState and the
 * count of chosen entries from one message to the next. OK hands every chosen entry to
 * compress_add_name before closing, while Cancel closes without handing any over.
 * batch().SlideShow decides the title and which extensions pass.
 */
#include "shell/batch_dialog.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "batch/name_list.h"
#include "platform/win_api.h"

namespace pv::shell {

using namespace pv::win;
using namespace pv::app;

namespace {

constexpr const char* kAllFiles = "*.*";

struct BatchDialog {
  FileDialogState& state;
  // Add uses this as the insert position. Add raises it and Remove lowers it once per entry, so it
  // stays equal to the chosen list's length.
  uint16_t items = 0;  // entries of the chosen-files list
};

// Asks for the length first and sizes the buffer one byte larger for the terminating null. An
// index the list rejects with LB_ERR gives an empty string.
std::string list_text(HWND hDlg, int list, int index) {
  const LRESULT length =
      SendDlgItemMessage(hDlg, list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == LB_ERR) return {};
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  SendDlgItemMessage(hDlg, list, LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

int list_count(HWND hDlg, int list) {
  return static_cast<int>(SendDlgItemMessage(hDlg, list, LB_GETCOUNT, 0, 0));
}

// Many changes to one list, shown once at the end rather than each alone.
class ListChanges {
 public:
  // Redraw is switched off in the constructor and back on in the destructor, so the pause ends on
  // every path out of the scope. Copying is deleted so that only one object switches redraw back
  // on.
  ListChanges(HWND hDlg, int list) : list_(GetDlgItem(hDlg, list)) {
    SendMessage(list_, WM_SETREDRAW, 0, 0);
  }
  ~ListChanges() { SendMessage(list_, WM_SETREDRAW, 1, 0); }
  ListChanges(const ListChanges&) = delete;
  ListChanges& operator=(const ListChanges&) = delete;

 private:
  HWND list_;
};

// LB_GETSEL gives a positive value for a selected entry, 0 for an unselected one and LB_ERR for a
// bad index, so testing for a positive value counts an error as not selected.
bool list_selected(HWND hDlg, int list, int index) {
  return SendDlgItemMessage(hDlg, list, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

// The slide show takes every format it can show; conversion only those it
// turns into JPEG.
bool accepted_extension(const std::string& entry) {
  const auto format = format_of_extension(entry);
  // A name whose extension maps to no known format is refused in both modes.
  if (!format) return false;
  return batch().SlideShow != 0 ? can_open(*format) : batch_converts(*format);
}

// Selects every listed file of `format`, keeping the selection made.
void select_format(HWND hDlg, PictureFormat format) {
  ListChanges changes(hDlg, kIdList);
  const int count = list_count(hDlg, kIdList);
  for (int i = 0; i < count; ++i) {
    if (format_of_extension(list_text(hDlg, kIdList, i)) == format) {
      // With wParam 1, LB_SETSEL selects the entry at index i and never clears one, so several
      // format buttons can be pressed in turn.
      SendDlgItemMessage(hDlg, kIdList, LB_SETSEL, 1, i);
    }
  }
}

void add_selected(HWND hDlg, BatchDialog& dialog) {
  std::string directory = dialog_text(hDlg, kIdDirectory);
  // Adds a '/' unless the path already ends with one: "C:/pics" and "a.gif" give "C:/pics/a.gif",
  // and an empty label gives "/a.gif".
  if (directory.empty() || directory.back() != '/') directory += '/';
  const int count = list_count(hDlg, kIdList);
  ListChanges changes(hDlg, kIdChosen);
  for (int i = 0; i < count; ++i) {
    if (!list_selected(hDlg, kIdList, i)) continue;
    const std::string entry = list_text(hDlg, kIdList, i);
    // Directories and names without a dot are passed over with no message.
    if (entry_extension(entry).empty()) continue;
    // Each refused entry gets its own message box, and the loop goes on with the rest.
    if (!accepted_extension(entry)) {
      const std::string text = entry + " has an invalid extension!";
      MessageBox(hDlg, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    const std::string full_name = directory + entry;
    // Inserting at index items appends to the list. The chosen list has no LBS_SORT, so files keep
    // the order in which they were added.
    SendDlgItemMessage(hDlg, kIdChosen, LB_INSERTSTRING, dialog.items,
                       reinterpret_cast<LPARAM>(full_name.c_str()));
    ++dialog.items;
  }
  UpdateListBox(hDlg, dialog.state);
}

void remove_selected(HWND hDlg, BatchDialog& dialog) {
  ListChanges changes(hDlg, kIdChosen);
  // Walks from the end so that deleting an entry doesn't shift the indexes still to be visited.
  // With entries 1 and 2 selected, 2 goes first and then 1; walking upward would delete 1 and then
  // find the old entry 3 at index 2.
  for (int i = list_count(hDlg, kIdChosen) - 1; i >= 0; --i) {
    if (!list_selected(hDlg, kIdChosen, i)) continue;
    SendDlgItemMessage(hDlg, kIdChosen, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    --dialog.items;
  }
}

// Hands over full names in list order, selected or not.
void hand_over_chosen(HWND hDlg) {
  const int count = list_count(hDlg, kIdChosen);
  for (int i = 0; i < count; ++i)
    compress_add_name(list_text(hDlg, kIdChosen, i));
}

void listing_notified(HWND hDlg, FileDialogState& state, WORD notification) {
  if (notification == LBN_SELCHANGE) {
    const LRESULT index = SendDlgItemMessage(hDlg, kIdList, LB_GETCURSEL, 0, 0);
    // With no current index the length is 0, so the buffer holds just two zero bytes.
    const LRESULT length = index == LB_ERR ? 0
                                           : SendDlgItemMessage(hDlg, kIdList, LB_GETTEXTLEN,
                                                                static_cast<WPARAM>(index), 0);
    std::vector<char> entry(static_cast<size_t>(length) + 2, '\0');
    // Only when DlgDirSelect returns nonzero does the entry plus "*.*" become the pattern, stored
    // in both str and OpenName.
    if (DlgDirSelect(hDlg, entry.data(), static_cast<int>(entry.size()), kIdList) != 0) {
      state.str = std::string(entry.data()) + kAllFiles;
      state.OpenName = state.str;
    }
    return;
  }
  if (notification != LBN_DBLCLK) return;
  // A double click relists only when OpenName holds a wildcard, as it does after the branch above.
  // A plain file name leaves the listing as it is.
  if (state.OpenName.find_first_of("*?") == std::string::npos) return;
  relist_pattern(hDlg, state);
}

BOOL BATCHDLGPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam, BatchDialog& dialog) {
  FileDialogState& state = dialog.state;
  if (message == WM_INITDIALOG) {
    // The chosen list starts empty on each run, so the count starts at 0 as well.
    dialog.items = 0;
    SetWindowText(hDlg, batch().SlideShow != 0 ? "Select Files to Display"
                                               : "Select Files to Convert to JPEG");
    // Both modes start with every file listed; the mode only filters on Add.
    state.DefSpec = kAllFiles;
    state.OpenName = kAllFiles;
    UpdateListBox(hDlg, state);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  switch (static_cast<int>(wParam)) {
    case kIdSelectTga:
      select_format(hDlg, PictureFormat::Targa);
      return 1;
    case kIdSelectGif:
      select_format(hDlg, PictureFormat::Gif);
      return 1;
    case kIdAdd:
      add_selected(hDlg, dialog);
      return 1;
    case kIdRemove:
      remove_selected(hDlg, dialog);
      return 1;
    case IDOK:
      // The names are read before EndDialog, while the chosen list still exists.
      hand_over_chosen(hDlg);
      EndDialog(hDlg, 1);
      return 1;
    case IDCANCEL:
      EndDialog(hDlg, 0);
      return 1;
    case kIdList:
      listing_notified(hDlg, state, high_word(lParam));
      return 1;
    default:
      return 0;
  }
}

}  // namespace

std::string entry_extension(const std::string& entry) {
  // The directory test comes first, so "[..]" gives an empty result even though it holds dots.
  // "shot.tar.TGA" gives "tga".
  const bool directory = !entry.empty() && entry.front() == '[' && entry.back() == ']';
  const size_t dot = entry.rfind('.');
  if (directory || dot == std::string::npos) return {};
  std::string extension = entry.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

DialogTemplate batch_dialog_template() {
  constexpr DWORD kTab = WS_TABSTOP;
  constexpr DWORD kList = WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_MULTIPLESEL | kTab;
  // The name "Batch" is the one run_batch_dialog passes to DialogBox.
  DialogTemplate dialog{"Batch", "", 10, 10, 230, 154, kDialogStyle, {}};
  dialog.controls = {
      {kIdDirectory, ControlKind::Static, "", 30, 9, 119, 12, SS_LEFT},
      {kIdSelectTga, ControlKind::Button, std::string(dialog_pattern(PictureFormat::Targa)), 15, 28,
       20, 12, BS_PUSHBUTTON | kTab},
      {kIdSelectGif, ControlKind::Button, std::string(dialog_pattern(PictureFormat::Gif)), 42, 28,
       20, 12, BS_PUSHBUTTON | kTab},
      {kIdAdd, ControlKind::Button, "Add", 78, 64, 26, 12, BS_PUSHBUTTON | kTab},
      {kIdRemove, ControlKind::Button, "Remove", 73, 94, 36, 12, BS_PUSHBUTTON | kTab},
      {IDOK, ControlKind::Button, "OK", 60, 135, 30, 12, BS_DEFPUSHBUTTON | kTab},
      {IDCANCEL, ControlKind::Button, "Cancel", 105, 135, 30, 12, BS_PUSHBUTTON | kTab},
      {kIdList, ControlKind::ListBox, "", 10, 46, 57, 81, kList | LBS_SORT},
      {kIdChosen, ControlKind::ListBox, "", 115, 45, 104, 81, kList},
      {kIdPathLabel, ControlKind::Static, "Path:", 10, 9, 18, 10, SS_LEFT},
  };
  return dialog;
}

void run_batch_dialog(HINSTANCE instance, HWND owner, FileDialogState& state) {
  // The record lives on this stack frame, and the lambda captures it by reference. DialogBox is
  // modal and returns only after EndDialog, so the reference outlives every message. Its result is
  // dropped: the outcome shows in the name list.
  BatchDialog dialog{state};
  DialogBox(instance, "Batch", owner,
            [&dialog](HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
              return BATCHDLGPROC(hDlg, message, wParam, lParam, dialog);
            });
}

}  // namespace pv::shell
