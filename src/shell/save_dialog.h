#pragma once
// The "Save" dialog.

#include "app/file_dialogs.h"
#include "platform/win_types.h"

namespace pv::shell {

// Ends with 0 when cancelled; otherwise with the handle of the file
// FileName, created or emptied and open for writing, in format FileFormat.
int run_save_dialog(win::HINSTANCE instance, win::HWND owner, app::FileDialogState& state,
                    char& FileFormat);

}  // namespace pv::shell
