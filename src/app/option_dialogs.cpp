/*
 * Holds the JPEG and memory options dialogs: their control templates, their message procedures and
 * a quality parser. Each run function opens a template by name and passes a lambda that forwards
 * every message to a procedure bound to the caller's Options. A procedure fills the controls on
 * WM_INITDIALOG and writes back to Options only from Ok, after its checks pass. The radio buttons
 * are plain BS_RADIOBUTTON, so the procedures check and clear each pair themselves. The memory
 * dialog keeps the directory it opened with in a string owned by its run function, so that Cancel
 * can restore it.
 */
#include "app/option_dialogs.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "app/file_dialogs.h"
#include "platform/win_api.h"

namespace pv::app {

using namespace pv::win;

namespace {

constexpr const char* kQualityOutOfRange = "The quality factor must be between 0 and 100.";
constexpr const char* kQualityCaption = "Picvane";
constexpr const char* kInvalidDirectory = "Invalid directory!";

// The quality buffer holds three characters plus the terminator, enough for "100".
constexpr int kQualityChars = 3;

bool checked(HWND hDlg, int id) {
  return IsDlgButtonChecked(hDlg, id) != 0;
}

// Plain radio buttons do not clear each other, so every click sets one of the pair and clears the
// other.
void check_pair(HWND hDlg, int on, int off) {
  CheckDlgButton(hDlg, on, 1);
  CheckDlgButton(hDlg, off, 0);
}

// Disables the quality edit, its label, the Optimization box and the group frame. WM_INITDIALOG
// returns before filling them, so they also stay empty.
void grey_save_group(HWND hDlg) {
  for (int id : {kIdOptimization, kIdQuality, kIdQualityLabel, kIdSaveGroup})
    EnableWindow(GetDlgItem(hDlg, id), 0);
}

// Returns 1 for each message it handles and 0 for every other message, leaving those to default
// handling.
BOOL jpeg_options_procedure(HWND hDlg, UINT message, WPARAM wParam, Options& options,
                            SaveGroup save_group) {
  if (message == WM_INITDIALOG) {
    CheckDlgButton(hDlg, kIdDithering, options.Dithering != 0 ? 1 : 0);
    if (options.TwoPassQuant != 0) {
      check_pair(hDlg, kIdTwoPass, kIdOnePass);
    } else {
      check_pair(hDlg, kIdOnePass, kIdTwoPass);
    }
    // The greyed case returns before Optim and Quality are shown.
    if (save_group == SaveGroup::Greyed) {
      grey_save_group(hDlg);
      return 1;
    }
    CheckDlgButton(hDlg, kIdOptimization, options.Optim != 0 ? 1 : 0);
    SetDlgItemText(hDlg, kIdQuality, std::to_string(options.Quality).c_str());
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  switch (wParam) {
    case kIdOnePass:
      check_pair(hDlg, kIdOnePass, kIdTwoPass);
      return 1;
    case kIdTwoPass:
      check_pair(hDlg, kIdTwoPass, kIdOnePass);
      return 1;
    case IDOK: {
      // With the save group greyed, Ok stores only Dithering and TwoPassQuant. Quality and Optim
      // keep the values they had.
      if (save_group == SaveGroup::Greyed) {
        options.Dithering = checked(hDlg, kIdDithering) ? 1 : 0;
        options.TwoPassQuant = checked(hDlg, kIdTwoPass) ? 1 : 0;
        EndDialog(hDlg, 1);
        return 1;
      }
      char text[kQualityChars + 1];
      GetDlgItemText(hDlg, kIdQuality, text, sizeof text);
      // For example, " 85x" reads as 85 and passes, "-5" reads as -5 and is refused, and an empty
      // box reads as 0 and is accepted.
      const int quality = parse_quality(text);
      if (quality < 0 || quality > 100) {
        MessageBox(hDlg, kQualityOutOfRange, kQualityCaption, MB_OK | MB_ICONINFORMATION);
        // After the message the dialog stays open and no option has been written.
        return 1;
      }
      // All four fields are stored together, and only after the quality has passed, so a refused
      // Ok leaves the options untouched.
      options.Quality = static_cast<int16_t>(quality);
      options.Dithering = checked(hDlg, kIdDithering) ? 1 : 0;
      options.Optim = checked(hDlg, kIdOptimization) ? 1 : 0;
      options.TwoPassQuant = checked(hDlg, kIdTwoPass) ? 1 : 0;
      EndDialog(hDlg, 1);
      return 1;
    }
    case IDCANCEL:
      EndDialog(hDlg, 0);
      return 1;
    default:
      return 0;
  }
}

BOOL memory_options_procedure(HWND hDlg, UINT message, WPARAM wParam, Options& options,
                              std::string& OldTempPath) {
  if (message == WM_INITDIALOG) {
    if (options.use_tmpfile != 0) {
      check_pair(hDlg, kIdTemporaryFile, kIdAvailableMemory);
    } else {
      check_pair(hDlg, kIdAvailableMemory, kIdTemporaryFile);
    }
    SetDlgItemText(hDlg, kIdTempDirectory, options.TempPath.c_str());
    // Kept for Cancel, which puts this value back into options.TempPath.
    OldTempPath = options.TempPath;
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  switch (wParam) {
    case kIdAvailableMemory:
      check_pair(hDlg, kIdAvailableMemory, kIdTemporaryFile);
      return 1;
    case kIdTemporaryFile:
      check_pair(hDlg, kIdTemporaryFile, kIdAvailableMemory);
      return 1;
    case IDOK: {
      options.use_tmpfile = checked(hDlg, kIdTemporaryFile) ? 1 : 0;
      // The entered text is stored before it is checked. A refused directory therefore stays in
      // options.TempPath while the dialog is open, until Ok succeeds or Cancel restores it.
      options.TempPath = dialog_text(hDlg, kIdTempDirectory);
      std::error_code error;
      // The working directory is remembered so it can be restored after the test below. If it
      // cannot be read, the entry is refused.
      const std::filesystem::path remembered = std::filesystem::current_path(error);
      // The directory is tested by changing into it. An empty entry is refused before chdir is
      // called.
      if (error || options.TempPath.empty() || ::chdir(options.TempPath.c_str()) != 0) {
        MessageBox(hDlg, kInvalidDirectory, nullptr, MB_OK | MB_ICONEXCLAMATION);
        return 1;
      }
      // A relative directory is stored as the full name of the one entered.
      if (options.TempPath.front() != '/') {
        // Now that we are inside the directory, current_path gives its full name. For example,
        // "tmp" entered from /home/u is stored as "/home/u/tmp".
        options.TempPath = std::filesystem::current_path(error).string();
      }
      // Returns to the remembered directory. Any error from this call is not checked.
      std::filesystem::current_path(remembered, error);
      EndDialog(hDlg, 1);
      return 1;
    }
    case IDCANCEL:
      // Cancel puts back the directory recorded at WM_INITDIALOG.
      options.TempPath = OldTempPath;
      EndDialog(hDlg, 0);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// Example: "  +42abc" gives 42, "-7" gives -7 and "abc" gives 0.
int parse_quality(const char* text) {
  size_t i = 0;
  while (text[i] != '\0' && std::isspace(static_cast<unsigned char>(text[i])) != 0)
    ++i;
  bool negative = false;
  // Only one sign is taken, so "--5" stops at the second '-' with no digits and returns 0.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int value = 0;
  while (std::isdigit(static_cast<unsigned char>(text[i])) != 0)
    value = value * 10 + (text[i++] - '0');
  return negative ? -value : value;
}

DialogTemplate jpeg_options_template() {
  // The name "JPEG_Options" must match the one run_jpeg_options_dialog passes to DialogBox.
  DialogTemplate dialog{"JPEG_Options", "JPEG Options", 20, 20, 200, 120, kDialogStyle, {}};
  dialog.controls = {
      {kIdDisplayGroup, ControlKind::Button, "Display Options", 6, 4, 188, 52, BS_GROUPBOX},
      {kIdQuantGroup, ControlKind::Button, "&Quantization", 12, 14, 66, 36, BS_GROUPBOX},
      {kIdOnePass, ControlKind::Button, "One Pass", 18, 24, 54, 12,
       BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {kIdTwoPass, ControlKind::Button, "Two Pass", 18, 36, 54, 12, BS_RADIOBUTTON},
      {kIdDithering, ControlKind::Button, "&Floyd-Steinberg Dithering", 84, 28, 106, 12,
       BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP},
      {kIdSaveGroup, ControlKind::Button, "Save Options", 6, 60, 188, 34, BS_GROUPBOX},
      {kIdQualityLabel, ControlKind::Static, "&Quality", 14, 74, 30, 10, SS_LEFT},
      {kIdQuality, ControlKind::Edit, "", 46, 72, 24, 12, WS_BORDER | WS_TABSTOP},
      {kIdOptimization, ControlKind::Button, "&Optimization", 84, 72, 70, 12,
       BS_AUTOCHECKBOX | WS_TABSTOP},
      {IDOK, ControlKind::Button, "Ok", 46, 100, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, ControlKind::Button, "Cancel", 114, 100, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return dialog;
}

DialogTemplate memory_options_template() {
  // The name "Mem_Options" must match the one run_memory_options_dialog passes to DialogBox.
  DialogTemplate dialog{"Mem_Options", "Memory Options", 20, 20, 180, 100, kDialogStyle, {}};
  dialog.controls = {
      {kIdMemoryGroup, ControlKind::Button, "&Memory Usage", 6, 4, 168, 40, BS_GROUPBOX},
      {kIdAvailableMemory, ControlKind::Button, "Available memory", 12, 15, 90, 12,
       BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP},
      {kIdTemporaryFile, ControlKind::Button, "Temporary file", 12, 28, 90, 12, BS_RADIOBUTTON},
      {-1, ControlKind::Static, "&Directory for temp file:", 6, 50, 120, 10, SS_LEFT},
      {kIdTempDirectory, ControlKind::Edit, "", 6, 60, 168, 12,
       WS_BORDER | ES_AUTOHSCROLL | WS_GROUP | WS_TABSTOP},
      {IDOK, ControlKind::Button, "Ok", 36, 80, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, ControlKind::Button, "Cancel", 104, 80, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  return dialog;
}

int run_jpeg_options_dialog(HINSTANCE instance, HWND owner, Options& options,
                            SaveGroup save_group) {
  // The lambda holds the caller's options by reference and save_group by copy. This relies on
  // DialogBox returning only once the dialog has ended.
  return DialogBox(instance, "JPEG_Options", owner,
                   [&options, save_group](HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
                     return jpeg_options_procedure(hDlg, message, wParam, options, save_group);
                   });
}

int run_memory_options_dialog(HINSTANCE instance, HWND owner, Options& options) {
  // Lives in this frame for the dialog's whole run, so the WM_INITDIALOG and IDCANCEL messages of
  // one run share it.
  std::string OldTempPath;
  return DialogBox(instance, "Mem_Options", owner,
                   [&options, &OldTempPath](HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
                     return memory_options_procedure(hDlg, message, wParam, options, OldTempPath);
                   });
}

}  // namespace pv::app
